#include "MacKit/linux/X11Windows.h"

namespace tuvela::x11 {

std::optional<QRectF> frameOf(Connection& x, ::Window window) {
    XWindowAttributes attributes;
    x.failed();
    if (!XGetWindowAttributes(x.display(), window, &attributes) || x.failed())
        return std::nullopt;
    int left = 0, top = 0;
    ::Window child = 0;
    XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &left, &top, &child);
    if (x.failed())
        return std::nullopt;
    QRectF frame(left, top, attributes.width, attributes.height);
    auto extents = x.cardinals(window, x.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (extents.size() == 4)
        frame.adjust(-double(extents[0]), -double(extents[2]), double(extents[1]), double(extents[3]));
    return frame;
}

std::optional<WindowInfo> X11Windows::info(::Window window) {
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
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    x_->failed();
    return info;
}

std::optional<WindowInfo> X11Windows::front() {
    std::lock_guard guard(x_->lock());
    auto active = x_->cardinals(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (active.isEmpty() || active.first() == 0)
        return std::nullopt;
    return info(::Window(active.first()));
}

QList<WindowInfo> X11Windows::windows() {
    std::lock_guard guard(x_->lock());
    auto list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (list.isEmpty())
        list = x_->cardinals(x_->root(), x_->atom("_NET_CLIENT_LIST"), XA_WINDOW);
    QList<WindowInfo> result;
    // Stacking order is bottom to top; the caller wants the front first.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (auto one = info(::Window(*it)))
            result.append(*one);
    return result;
}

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
    return x_->message(::Window(window), "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

} // namespace tuvela::x11
