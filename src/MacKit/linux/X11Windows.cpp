/*
 * Lists the desktop's windows with their frame, title, class, process and kind, and asks the
 * window manager to activate or close one. front and windows find the tray host once and hand it
 * to info, which describes a single window. The public methods take the connection's lock,
 * programs through windows, while tray, info and frameOf rely on their caller for it. A window can
 * vanish between two requests, so errors are cleared before a check and dropped after optional
 * reads.
 */
#include "MacKit/linux/X11Windows.h"

#include <X11/Xlib-xcb.h>

namespace tuvela::x11 {

std::optional<QRectF> frameOf(Connection& x, ::Window window) {
    XWindowAttributes attributes;
    x.failed();
    if (!XGetWindowAttributes(x.display(), window, &attributes) || x.failed())
        return std::nullopt;
    int left = 0, top = 0;
    ::Window child = 0;
    // The position in attributes is relative to the parent, which is often the decoration, so the
    // origin is translated to the root.
    XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &left, &top, &child);
    if (x.failed())
        return std::nullopt;
    QRectF frame(left, top, attributes.width, attributes.height);
    auto extents = x.cardinals(window, x.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    // The order is left, right, top, bottom. Extents of 1, 1, 24, 1 turn a client of 400 by 300 at
    // (100, 124) into a frame of 402 by 325 at (99, 100). Without them the client area is the
    // frame.
    if (extents.size() == 4)
        frame.adjust(-double(extents[0]), -double(extents[2]), double(extents[1]), double(extents[3]));
    return frame;
}

namespace {

// The part of an X id that names the client that made it: every client's ids share one mask.
unsigned long clientOf(Display* display, unsigned long id) {
    // With the mask 0x1fffff, id 0x2a00007 gives 0x2a00000.
    return id & ~xcb_get_setup(XGetXCBConnection(display))->resource_id_mask;
}

} // namespace

X11Windows::Tray X11Windows::tray() {
    Tray tray;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x_->display()));
    const ::Window owner = XGetSelectionOwner(x_->display(), x_->atom(name.c_str()));
    // A tray left at zeros makes info skip its tray test.
    if (x_->failed() || owner == 0)
        return tray;
    tray.client = clientOf(x_->display(), owner);
    auto pid = x_->cardinals(owner, x_->atom("_NET_WM_PID"), XA_CARDINAL);
    if (!pid.isEmpty())
        tray.pid = std::int64_t(pid.first());
    x_->failed();
    return tray;
}

// Only a missing frame means the window is gone; the other properties are optional and leave their
// fields at the default.
std::optional<WindowInfo> X11Windows::info(::Window window, const Tray& tray) {
    auto frame = frameOf(*x_, window);
    if (!frame)
        return std::nullopt;
    WindowInfo info;
    info.id = window;
    info.frame = *frame;
    auto pid = x_->cardinals(window, x_->atom("_NET_WM_PID"), XA_CARDINAL);
    if (!pid.isEmpty())
        info.pid = std::int64_t(pid.first());
    if (auto name = x_->bytes(window, x_->atom("_NET_WM_NAME"), x_->atom("UTF8_STRING")))
        info.title = QString::fromUtf8(*name);
    else if (auto old = x_->bytes(window, XA_WM_NAME, AnyPropertyType))
        info.title = QString::fromLatin1(*old);
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(x_->display(), window, &hint)) {
        info.instance = QString::fromUtf8(hint.res_name ? hint.res_name : "");
        info.className = QString::fromUtf8(hint.res_class ? hint.res_class : "");
        // Xlib allocates both strings and leaves them to the caller to free.
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    // Dock and desktop come before the tray test, so a panel that hosts the tray is still a dock.
    // The process is compared as well as the client, since one program may hold several
    // connections.
    const QList<unsigned long> types = x_->cardinals(window, x_->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
    if (types.contains(x_->atom("_NET_WM_WINDOW_TYPE_DOCK")))
        info.kind = WindowInfo::Kind::dock;
    else if (types.contains(x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP")))
        info.kind = WindowInfo::Kind::desktop;
    else if (tray.client != 0 &&
             (clientOf(x_->display(), window) == tray.client || (tray.pid > 0 && info.pid == tray.pid)))
        info.kind = WindowInfo::Kind::tray;
    x_->failed();
    return info;
}

std::optional<WindowInfo> X11Windows::front() {
    std::lock_guard guard(x_->lock());
    auto active = x_->cardinals(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (active.isEmpty() || active.first() == 0)
        return std::nullopt;
    return info(::Window(active.first()), tray());
}

QList<WindowInfo> X11Windows::windows() {
    std::lock_guard guard(x_->lock());
    auto list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (list.isEmpty())
        list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XA_WINDOW);
    QList<WindowInfo> result;
    const Tray host = tray();
    // Stacking order is bottom to top; the caller wants the front first.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (auto one = info(::Window(*it), host))
            result.append(*one);
    return result;
}

// Front first, each process at the place of its frontmost window; windows without a process id are
// passed over.
QList<std::int64_t> X11Windows::programs() {
    QList<std::int64_t> result;
    for (const auto& window : windows())
        if (window.pid > 0 && !result.contains(window.pid))
            result.append(window.pid);
    return result;
}

bool X11Windows::activate(std::uint64_t window) {
    std::lock_guard guard(x_->lock());
    XWindowAttributes attributes;
    x_->failed();
    // Asked first, so that a window already gone gives false and no request is sent.
    if (!XGetWindowAttributes(x_->display(), ::Window(window), &attributes) || x_->failed())
        return false;
    // Source 2: a request on the owner's behalf, which window managers do not refuse for focus
    // stealing.
    return x_->message(::Window(window), "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
}

bool X11Windows::close(std::uint64_t window) {
    std::lock_guard guard(x_->lock());
    XWindowAttributes attributes;
    x_->failed();
    if (!XGetWindowAttributes(x_->display(), ::Window(window), &attributes) || x_->failed())
        return false;
    // Here the time comes before the source, the reverse of the activate request.
    return x_->message(::Window(window), "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

} // namespace tuvela::x11
