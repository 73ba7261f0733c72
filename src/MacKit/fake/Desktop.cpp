/*
 * Keeps a whole desktop in memory behind one mutex and plays input in both directions. Posted
 * input goes through `record`, which logs it, echoes it to the watch handler as our own event and
 * then runs `onPosted`. Scripted owner input goes straight to the handler through `owner`. The
 * mutex is not recursive, so handlers and hooks are called only after it is released; they may
 * then call back into the desktop.
 */
#include "MacKit/fake/Desktop.h"

#include "Kernel/TuvelaError.h"
#include "MacKit/fake/FakeHotKey.h"

namespace tuvela::fake {

namespace {

Posted make(Posted::Kind kind) {
    Posted event;
    event.kind = kind;
    return event;
}

// `ours` is set so that the watch can tell an echo of our own input from what the owner does.
OwnerEvent ownerEvent(OwnerEventKind kind, std::optional<QPointF> at = std::nullopt, Key key = 0) {
    OwnerEvent event;
    event.kind = kind;
    event.ours = true;
    event.at = at;
    event.key = key;
    return event;
}

} // namespace

Desktop::Desktop() {
    displays_ = {DisplayInfo{1, QRectF(0, 0, 1920, 1080)}};
    pointer_ = QPointF(960, 540);
}

void Desktop::setWindows(QList<WindowInfo> windows) {
    std::lock_guard guard(lock_);
    windows_ = std::move(windows);
}

// `frontSet_` separates "never told" from "told there is none": after `setFront(std::nullopt)`,
// `front` returns nothing even though windows are listed.
void Desktop::setFront(std::optional<std::uint64_t> window) {
    std::lock_guard guard(lock_);
    front_ = window;
    frontSet_ = true;
}

void Desktop::setDisplays(QList<DisplayInfo> displays) {
    std::lock_guard guard(lock_);
    displays_ = std::move(displays);
}

void Desktop::setScreen(std::uint32_t display, QImage image) {
    std::lock_guard guard(lock_);
    screens_[display] = std::move(image);
}

void Desktop::failGrabs(QString why) {
    std::lock_guard guard(lock_);
    grabFailure_ = std::move(why);
}

// Plays the event whatever `setEchoPosted` says, since that switch covers posted input only.
// Without a started watch the event is dropped.
void Desktop::owner(OwnerEvent event) {
    std::function<void(const OwnerEvent&)> handler;
    {
        std::lock_guard guard(lock_);
        handler = handler_;
    }
    if (handler)
        handler(event);
}

void Desktop::setClipboard(ClipContent content) {
    std::lock_guard guard(lock_);
    clipboard_ = std::move(content);
    // The count rises even when the new content equals the old.
    ++changes_;
}

void Desktop::setPointer(std::optional<QPointF> at) {
    std::lock_guard guard(lock_);
    pointer_ = at;
}

void Desktop::setEchoPosted(bool echo) {
    std::lock_guard guard(lock_);
    echo_ = echo;
}

std::vector<Posted> Desktop::posted() const {
    std::lock_guard guard(lock_);
    return posted_;
}

void Desktop::clearPosted() {
    std::lock_guard guard(lock_);
    posted_.clear();
}

QList<std::uint64_t> Desktop::activated() const {
    std::lock_guard guard(lock_);
    return activated_;
}

QList<std::uint64_t> Desktop::closed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

QList<QSize> Desktop::grabSizes() const {
    std::lock_guard guard(lock_);
    return grabSizes_;
}

std::optional<WindowInfo> Desktop::front() {
    std::lock_guard guard(lock_);
    std::optional<std::uint64_t> id = front_;
    if (!frontSet_ && !windows_.isEmpty())
        id = windows_.first().id;
    // The id is looked up again on each call, so a front id that is no longer in the list gives no
    // window.
    for (const auto& window : windows_)
        if (id && window.id == *id)
            return window;
    return std::nullopt;
}

QList<WindowInfo> Desktop::windows() {
    std::lock_guard guard(lock_);
    return windows_;
}

// `windows` takes the lock itself, so it must not be held here. Pids 7, 7, 0, 9 give 7, 9.
QList<std::int64_t> Desktop::programs() {
    QList<std::int64_t> result;
    for (const auto& window : windows())
        if (window.pid > 0 && !result.contains(window.pid))
            result.append(window.pid);
    return result;
}

bool Desktop::activate(std::uint64_t window) {
    std::lock_guard guard(lock_);
    for (qsizetype i = 0; i < windows_.size(); ++i) {
        if (windows_[i].id == window) {
            // Both the list order and the explicit front change, so `windows` and `front` agree
            // afterwards. An unknown id changes and records nothing.
            windows_.move(i, 0);
            front_ = window;
            frontSet_ = true;
            activated_.append(window);
            return true;
        }
    }
    return false;
}

// True means the request reached a known window, not that the window went away: when `onClose`
// answers false the window stays and the result is still true.
bool Desktop::close(std::uint64_t window) {
    std::function<bool(std::uint64_t)> decide;
    {
        std::lock_guard guard(lock_);
        bool known = std::any_of(windows_.begin(), windows_.end(), [&](const WindowInfo& w) { return w.id == window; });
        if (!known)
            return false;
        closed_.append(window);
        decide = onClose;
    }
    bool goes = decide ? decide(window) : true;
    if (goes) {
        std::lock_guard guard(lock_);
        windows_.removeIf([&](const WindowInfo& w) { return w.id == window; });
        // With an explicitly set front, closing that window leaves no front at all; otherwise
        // `front` moves on to the next window in the list.
        if (front_ == window)
            front_.reset();
    }
    return true;
}

QList<DisplayInfo> Desktop::displays() {
    std::lock_guard guard(lock_);
    return displays_;
}

QImage Desktop::grab(const DisplayInfo& display, QSize size) {
    // Runs before the lock is taken, because a hook may repaint through `setScreen`, and before
    // the failure check, so it can still make this very grab fail.
    if (onGrab)
        onGrab();
    std::lock_guard guard(lock_);
    if (!grabFailure_.isEmpty())
        throw TuvelaError(grabFailure_);
    // Only grabs that get past the failure check leave a size here.
    grabSizes_.append(size);
    QImage image;
    auto found = screens_.find(display.id);
    if (found != screens_.end())
        image = found->second;
    // A display without a picture grabs as plain black at the requested size.
    if (image.isNull()) {
        image = QImage(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The order is fixed: log, echo, `onPosted`. So when the watch hears of an event, `posted` already
// contains it, and the hook runs after the watch has reacted.
void Desktop::record(Posted event, std::optional<OwnerEvent> echo) {
    std::function<void(const OwnerEvent&)> handler;
    std::function<void(const Posted&)> after;
    {
        std::lock_guard guard(lock_);
        posted_.push_back(event);
        // `handler` is filled only when there is an echo, which is what allows `echo` to be
        // dereferenced below.
        if (echo && echo_)
            handler = handler_;
        after = onPosted;
    }
    if (handler) {
        echo->ours = true;
        handler(*echo);
    }
    if (after)
        after(event);
}

void Desktop::key(Key key, Modifiers modifiers, bool down) {
    Posted event = make(down ? Posted::Kind::keyDown : Posted::Kind::keyUp);
    event.key = key;
    event.modifiers = modifiers;
    std::optional<OwnerEvent> echo;
    // Only the press is echoed; a key release is recorded but does not reach the watch.
    if (down)
        echo = ownerEvent(OwnerEventKind::keyDown, std::nullopt, key);
    record(event, echo);
}

void Desktop::text(const QString& chunk) {
    Posted event = make(Posted::Kind::text);
    event.text = chunk;
    // A chunk gives one key-down echo with key 0, however many characters it holds.
    record(event, ownerEvent(OwnerEventKind::keyDown));
}

void Desktop::move(QPointF at) {
    bool held;
    {
        std::lock_guard guard(lock_);
        pointer_ = at;
        held = leftHeld_;
    }
    Posted event = make(Posted::Kind::move);
    event.at = at;
    // With the left button held, a move reaches the watch as a drag. `leftHeld_` follows posted
    // button events only, not those played through `owner`.
    record(event, ownerEvent(held ? OwnerEventKind::dragged : OwnerEventKind::moved));
}

void Desktop::button(Button button, bool down, QPointF at, int clicks) {
    {
        std::lock_guard guard(lock_);
        pointer_ = at;
        if (button == Button::left)
            leftHeld_ = down;
    }
    Posted event = make(down ? Posted::Kind::buttonDown : Posted::Kind::buttonUp);
    event.button = button;
    event.at = at;
    event.clicks = clicks;
    std::optional<OwnerEvent> echo;
    // Left echoes both press and release. Any other button echoes its press alone, as `rightDown`.
    if (button == Button::left)
        echo = ownerEvent(down ? OwnerEventKind::leftDown : OwnerEventKind::leftUp, at);
    else if (down)
        echo = ownerEvent(OwnerEventKind::rightDown, at);
    record(event, echo);
}

void Desktop::wheel(int vertical, int horizontal) {
    Posted event = make(Posted::Kind::wheel);
    event.vertical = vertical;
    event.horizontal = horizontal;
    OwnerEvent echo = ownerEvent(OwnerEventKind::scroll);
    echo.dy = vertical;
    echo.dx = horizontal;
    record(event, echo);
}

std::optional<QPointF> Desktop::pointer() {
    std::lock_guard guard(lock_);
    return pointer_;
}

void Desktop::warp(QPointF at) {
    {
        std::lock_guard guard(lock_);
        pointer_ = at;
    }
    Posted event = make(Posted::Kind::warp);
    event.at = at;
    // A warp moves the pointer and is recorded, but passes no echo, so the watch does not hear of
    // it.
    record(event, std::nullopt);
}

void Desktop::start(std::function<void(const OwnerEvent&)> handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

ClipContent Desktop::read() {
    std::lock_guard guard(lock_);
    return clipboard_;
}

void Desktop::write(const ClipContent& content) {
    std::lock_guard guard(lock_);
    clipboard_ = content;
    ++changes_;
}

std::optional<QString> Desktop::text() {
    std::lock_guard guard(lock_);
    // The first matching format in clipboard order wins, whichever of the two types it has.
    for (const auto& format : clipboard_)
        if (format.type == "text/plain;charset=utf-8" || format.type == "text/plain")
            return QString::fromUtf8(format.data);
    return std::nullopt;
}

std::uint64_t Desktop::changeCount() {
    std::lock_guard guard(lock_);
    return changes_;
}

} // namespace tuvela::fake

namespace tuvela {

Platform Platform::fake(std::shared_ptr<fake::Desktop> desktop) {
    // One desktop fills five slots, so input posted through one interface shows up in the others.
    // The hot key is a new object per call and has no link to the desktop.
    return Platform{desktop, desktop, desktop, desktop, desktop, {}, std::make_shared<fake::FakeHotKey>()};
}

} // namespace tuvela
