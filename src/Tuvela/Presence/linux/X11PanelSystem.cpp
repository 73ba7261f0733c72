#include "Tuvela/Presence/linux/X11PanelSystem.h"

#include "MacKit/overlays/OwnWindows.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <vector>

// Qt first: Xlib's macros would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

// Xlib names an event type as Qt names its own.
#undef Expose

namespace tuvela {

namespace {

bool onX() { return QGuiApplication::platformName() == u"xcb"; }

// Qt's own connection, so that our requests reach the server after Qt's own for the same window.
Display* display() {
    if (!onX())
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, 0); }

::Window xid(QWidget* panel) { return ::Window(panel->winId()); }

// Sends an EWMH request about `window` to the window manager.
void ask(Display* d, ::Window window, const char* type, long a, long b = 0, long c = 0, long e = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(d, type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = e;
    XSendEvent(d, DefaultRootWindow(d), 0, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

const char* const states[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"};

// The states are written on the unmapped window, where the window manager reads them as it maps
// it (Qt merges its own into what is there); a mapped window is asked through the manager.
void writeHints(QWidget* panel) {
    Display* d = display();
    if (!d)
        return;
    const ::Window window = xid(panel);
    const long everywhere = 0xFFFFFFFF;
    if (panel->windowHandle() && panel->windowHandle()->isExposed()) {
        ask(d, window, "_NET_WM_STATE", 1, long(atom(d, states[0])), long(atom(d, states[1])));
        ask(d, window, "_NET_WM_STATE", 1, long(atom(d, states[2])), long(atom(d, states[3])));
        ask(d, window, "_NET_WM_DESKTOP", everywhere, 2);
    } else {
        std::vector<Atom> held;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom property = atom(d, "_NET_WM_STATE");
        if (XGetWindowProperty(d, window, property, 0, 64, 0, XA_ATOM, &type, &format, &count, &after, &data) == 0 &&
            data && format == 32)
            held.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        if (data)
            XFree(data);
        for (const char* name : states) {
            const Atom state = atom(d, name);
            if (std::find(held.begin(), held.end(), state) == held.end())
                held.push_back(state);
        }
        XChangeProperty(d, window, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(held.data()),
                        int(held.size()));
        XChangeProperty(d, window, atom(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&everywhere), 1);
    }
    XFlush(d);
}

// Keeps the hints on the window across hides (the manager drops them on unmap) and restacks a
// panel once the manager has mapped it (a request about a window it has not mapped yet is lost).
class Hints final : public QObject {
public:
    explicit Hints(QWidget* panel) : QObject(panel), panel_(panel) {}

    QPointer<QWidget> below; // the panel goes just below this one once it shows
    bool keyboard = false;   // the panel is to take the keyboard once it shows

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == panel_ && event->type() == QEvent::Show)
            writeHints(panel_);
        if (object == panel_ && event->type() == QEvent::WinIdChange)
            watchWindow();
        if (object == panel_->windowHandle() && event->type() == QEvent::Expose) {
            if (below)
                restack(panel_, below);
            if (keyboard)
                focus(panel_);
        }
        return false;
    }

    void watchWindow() {
        if (QWindow* window = panel_->windowHandle(); window && window != watched_) {
            window->installEventFilter(this);
            watched_ = window;
        }
    }

    // Asks the manager to activate the panel (as the owner's own doing, who opened the field) and
    // puts the keyboard's focus on it, which a manager may leave to the window itself.
    static void focus(QWidget* panel) {
        Display* d = display();
        if (!d || !panel->windowHandle() || !panel->windowHandle()->isExposed())
            return;
        ask(d, xid(panel), "_NET_ACTIVE_WINDOW", 2, 0 /* CurrentTime */, 0);
        XSetInputFocus(d, xid(panel), RevertToParent, CurrentTime);
        XFlush(d);
    }

    static void restack(QWidget* panel, QWidget* above) {
        Display* d = display();
        if (!d || !above->isVisible())
            return;
        // Source 2: the owner's own doing (the face he pointed at), which the manager follows.
        ask(d, xid(panel), "_NET_RESTACK_WINDOW", 2, long(xid(above)), 1 /* Below */);
        XFlush(d);
    }

private:
    QWidget* panel_;
    QPointer<QWindow> watched_;
};

Hints* hintsOf(QWidget* panel) {
    for (QObject* child : panel->children())
        if (auto* hints = dynamic_cast<Hints*>(child))
            return hints;
    return nullptr;
}

} // namespace

void X11PanelSystem::adopt(QWidget* panel, const QString& name) {
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel->setAttribute(Qt::WA_AlwaysShowToolTips);
    panel->setObjectName(QStringLiteral("tuvela-") + name);
    panel->setWindowTitle(QStringLiteral("Тувела"));
    auto* hints = new Hints(panel);
    panel->installEventFilter(hints);
    panel->winId();
    hints->watchWindow();
    writeHints(panel);
}

bool X11PanelSystem::composited() { return OwnWindows::composited(); }

void X11PanelSystem::shape(QWidget* panel, const QRegion& input, const QRegion& visible) {
    if (!onX())
        return; // other platforms have no shapes; their panels draw translucent as they are
    if (visible.isEmpty()) {
        if (!panel->mask().isEmpty())
            panel->clearMask();
    } else if (panel->mask() != visible) {
        panel->setMask(visible);
    }
    Display* d = display();
    if (!d)
        return;
    const double ratio = panel->devicePixelRatioF();
    std::vector<XRectangle> rects;
    for (const QRect& r : input) {
        rects.push_back({short(r.x() * ratio), short(r.y() * ratio), static_cast<unsigned short>(r.width() * ratio),
                         static_cast<unsigned short>(r.height() * ratio)});
    }
    XShapeCombineRectangles(d, xid(panel), ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    XFlush(d);
}

void X11PanelSystem::orderFront(QWidget* panel, QWidget* above) {
    Hints* hints = hintsOf(panel);
    if (hints)
        hints->below = above;
    const bool shown = panel->isVisible();
    panel->show();
    if (!display()) {
        panel->raise();
        if (above)
            above->raise();
        return;
    }
    if (shown && above)
        Hints::restack(panel, above);
    else if (shown)
        panel->raise();
}

void X11PanelSystem::orderOut(QWidget* panel) {
    if (Hints* hints = hintsOf(panel))
        hints->below = nullptr;
    panel->hide();
}

PointerState X11PanelSystem::pointer() {
    Display* d = display();
    if (!d)
        return {QCursor::pos(), QGuiApplication::mouseButtons() != Qt::NoButton};
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return {QCursor::pos(), false};
    const unsigned buttons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
    return {QPoint(rootX, rootY), (mask & buttons) != 0};
}

void X11PanelSystem::takeKeyboard(QWidget* panel) {
    if (QWindow* window = panel->windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    Display* d = display();
    if (!d) {
        panel->activateWindow();
        return;
    }
    // Remember who has the keyboard, to give it back when the owner has typed.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    previous_ = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), 0, 1, 0, XA_WINDOW, &type, &format,
                           &count, &after, &data) == 0 &&
        data && count == 1)
        previous_ = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    if (previous_ == xid(panel))
        previous_ = 0;
    // The window takes input from now on (Qt writes the flag into its hints as well).
    if (XWMHints* hints = XGetWMHints(d, xid(panel))) {
        hints->flags |= InputHint;
        hints->input = 1;
        XSetWMHints(d, xid(panel), hints);
        XFree(hints);
    }
    if (Hints* hints = hintsOf(panel))
        hints->keyboard = true;
    Hints::focus(panel);
}

void X11PanelSystem::giveBack(QWidget* panel) {
    if (QWindow* window = panel->windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    if (Hints* hints = hintsOf(panel))
        hints->keyboard = false;
    Display* d = display();
    if (!d)
        return;
    if (XWMHints* hints = XGetWMHints(d, xid(panel))) {
        hints->flags |= InputHint;
        hints->input = 0;
        XSetWMHints(d, xid(panel), hints);
        XFree(hints);
    }
    if (!previous_) {
        XFlush(d);
        return;
    }
    ask(d, previous_, "_NET_ACTIVE_WINDOW", 2, 0, 0);
    XFlush(d);
    previous_ = 0;
}

} // namespace tuvela
