/*
 * Reports presses of Space with a chosen modifier combination, wherever the focus is. grab drops
 * the combination held before, then takes the new one; the socket notifier calls read, which
 * empties the event queue and calls onPressed for each press. grabbed_ holds the modifiers in
 * force, or -1 when there are none, and presses count only while it is set.
 */
#include "MacKit/linux/X11HotKey.h"

#include <QSocketNotifier>

namespace tuvela::x11 {

namespace {

constexpr unsigned lockMask = 1u << 1, numLockMask = 1u << 4; // LockMask, Mod2Mask
// A grab matches the exact modifier state, so Control (4) is also grabbed as 6, 20 and 22.
constexpr unsigned variants[] = {0, lockMask, numLockMask, lockMask | numLockMask};

} // namespace

X11HotKey::X11HotKey(std::unique_ptr<Connection> x) : x_(std::move(x)) {
    space_ = XKeysymToKeycode(x_->display(), XK_space);
    notifier_ = new QSocketNotifier(ConnectionNumber(x_->display()), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { read(); });
}

X11HotKey::~X11HotKey() {
    release();
    delete notifier_;
}

QString X11HotKey::grab(unsigned modifiers) {
    release();
    // XGrabKey would take key code 0 as AnyKey.
    if (space_ == 0)
        return QStringLiteral("the keyboard has no Space key");
    {
        std::lock_guard guard(x_->lock());
        x_->failed();
        for (unsigned variant : variants)
            XGrabKey(x_->display(), space_, modifiers | variant, x_->root(), 1, GrabModeAsync, GrabModeAsync);
    }
    // A combination another client holds fails with BadAccess, seen only after a round trip.
    bool failed;
    {
        std::lock_guard guard(x_->lock());
        failed = x_->failed();
    }
    if (failed) {
        // Some variants may have been granted before one was refused, so all are given back.
        ungrab(modifiers);
        return QStringLiteral("another program holds the combination");
    }
    grabbed_ = int(modifiers);
    // The round trip may have queued events the socket will not announce again.
    QMetaObject::invokeMethod(notifier_, [this] { read(); }, Qt::QueuedConnection);
    return {};
}

void X11HotKey::release() {
    if (grabbed_ < 0)
        return;
    ungrab(unsigned(grabbed_));
    grabbed_ = -1;
}

void X11HotKey::ungrab(unsigned modifiers) {
    std::lock_guard guard(x_->lock());
    for (unsigned variant : variants)
        XUngrabKey(x_->display(), space_, modifiers | variant, x_->root());
    x_->failed();
}

void X11HotKey::read() {
    int presses = 0;
    {
        std::lock_guard guard(x_->lock());
        while (XPending(x_->display()) > 0) {
            XEvent event;
            XNextEvent(x_->display(), &event);
            if (event.type == KeyPress && int(event.xkey.keycode) == space_ && grabbed_ >= 0)
                ++presses;
        }
    }
    // Called with the lock released, since a handler may call grab or release, which take it
    // themselves.
    for (int i = 0; i < presses; ++i)
        onPressed();
}

} // namespace tuvela::x11
