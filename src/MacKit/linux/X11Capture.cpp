#include "MacKit/linux/X11Capture.h"

#include "Kernel/TuvelaError.h"
#include "MacKit/OwnWindowList.h"

#include <QPainter>
#include <QRegion>
#include <QSet>

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>

namespace tuvela::x11 {

namespace {

// An XImage of 32 bits per pixel with the usual masks, copied into a QImage.
QImage toImage(XImage* image) {
    if (!image || image->bits_per_pixel != 32)
        return {};
    QImage result(image->width, image->height, QImage::Format_RGB32);
    for (int row = 0; row < image->height; ++row)
        std::memcpy(result.scanLine(row), image->data + row * image->bytes_per_line, size_t(image->width) * 4);
    return result;
}

// The shared image's pixels as a QImage, without a copy: valid until the next shared read.
QImage view(XImage* image) {
    if (!image || image->bits_per_pixel != 32)
        return {};
    return QImage(reinterpret_cast<uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                  QImage::Format_RGB32);
}

} // namespace

X11Capture::X11Capture(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {
    std::lock_guard guard(x_->lock());
    int event = 0, error = 0, major = 0, minor = 0;
    if (XCompositeQueryExtension(x_->display(), &event, &error)) {
        XCompositeQueryVersion(x_->display(), &major, &minor);
        if (major > 0 || minor >= 2) {
            // Automatic redirection keeps the screen looking the same; it only keeps each window's
            // contents, so what lies under our windows can be read. It ends with this connection.
            XCompositeRedirectSubwindows(x_->display(), x_->root(), CompositeRedirectAutomatic);
            composite_ = !x_->failed();
        }
    }
    shm_ = XShmQueryExtension(x_->display());
}

X11Capture::~X11Capture() {
    std::lock_guard guard(x_->lock());
    dropSegment();
}

void X11Capture::dropSegment() {
    if (!shared_)
        return;
    XShmDetach(x_->display(), &segment_);
    XSync(x_->display(), 0);
    XDestroyImage(shared_);
    shmdt(segment_.shmaddr);
    shared_ = nullptr;
}

QList<DisplayInfo> X11Capture::displays() {
    std::lock_guard guard(x_->lock());
    return displaysLocked();
}

QList<DisplayInfo> X11Capture::displaysLocked() {
    Display* display = x_->display();
    QList<DisplayInfo> result;
    int event = 0, error = 0;
    if (XineramaQueryExtension(display, &event, &error) && XineramaIsActive(display)) {
        int count = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
        for (int i = 0; i < count; ++i)
            result.append({std::uint32_t(screens[i].screen_number + 1),
                           QRectF(screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height)});
        if (screens)
            XFree(screens);
    } else if (XRRQueryExtension(display, &event, &error)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, x_->root(), 1, &count);
        for (int i = 0; i < count; ++i) {
            DisplayInfo one{std::uint32_t(monitors[i].name), QRectF(monitors[i].x, monitors[i].y, monitors[i].width,
                                                                    monitors[i].height)};
            if (monitors[i].primary)
                result.prepend(one);
            else
                result.append(one);
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    if (result.isEmpty()) {
        XWindowAttributes root;
        if (XGetWindowAttributes(display, x_->root(), &root))
            result.append({1, QRectF(0, 0, root.width, root.height)});
    }
    x_->failed();
    return result;
}

QImage X11Capture::read(::Drawable drawable, const QRect& area) {
    XImage* image = XGetImage(x_->display(), drawable, area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    QImage result = toImage(image);
    if (image)
        XDestroyImage(image);
    x_->failed();
    return result;
}

QImage X11Capture::readShared(const QRect& area) {
    if (!shm_)
        return read(x_->root(), area);
    if (sharedSize_ != area.size()) {
        dropSegment();
        Display* display = x_->display();
        int screen = DefaultScreen(display);
        shared_ = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                  ZPixmap, nullptr, &segment_, unsigned(area.width()), unsigned(area.height()));
        if (shared_) {
            segment_.shmid = shmget(IPC_PRIVATE, size_t(shared_->bytes_per_line) * size_t(shared_->height),
                                    IPC_CREAT | 0600);
            segment_.shmaddr = shared_->data = segment_.shmid >= 0 ? static_cast<char*>(shmat(segment_.shmid, nullptr, 0))
                                                                  : reinterpret_cast<char*>(-1);
            segment_.readOnly = 0;
            bool attached = segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &segment_);
            if (segment_.shmid >= 0)
                shmctl(segment_.shmid, IPC_RMID, nullptr); // freed once both sides let go
            if (!attached || x_->failed()) {
                if (segment_.shmaddr != reinterpret_cast<char*>(-1))
                    shmdt(segment_.shmaddr);
                shared_->data = nullptr;
                XDestroyImage(shared_);
                shared_ = nullptr;
                shm_ = false; // a server that cannot share memory with us (another machine)
                return read(x_->root(), area);
            }
            sharedSize_ = area.size();
        }
    }
    if (!shared_ || !XShmGetImage(x_->display(), x_->root(), shared_, area.x(), area.y(), AllPlanes))
        return read(x_->root(), area);
    return view(shared_);
}

namespace {

// A window as the root's child sees it: where it is and whether it shows.
struct Top {
    ::Window window = 0;
    QRect rect;
    bool shown = false;
};

// Where each window is and whether it shows, asked all at once: one round trip for the lot.
QList<Top> placed(xcb_connection_t* c, const QList<::Window>& windows) {
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (::Window w : windows) {
        attributes.push_back(xcb_get_window_attributes(c, xcb_window_t(w)));
        geometries.push_back(xcb_get_geometry(c, xcb_drawable_t(w)));
    }
    QList<Top> result;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, geometries[std::size_t(i)], nullptr);
        Top top{windows[i], QRect(), false};
        if (a && g) {
            top.shown = a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
            top.rect = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        }
        free(a);
        free(g);
        result.append(top);
    }
    return result;
}

// Each window's ancestor that is a child of the root (the window itself when the window manager
// does not frame it), asked a level at a time for all of them together.
QList<::Window> topsOf(xcb_connection_t* c, ::Window root, QList<::Window> windows) {
    QList<::Window> tops;
    for (int depth = 0; depth < 4 && !windows.isEmpty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (::Window w : windows)
            trees.push_back(xcb_query_tree(c, xcb_window_t(w)));
        QList<::Window> higher;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, trees[std::size_t(i)], nullptr);
            if (tree) {
                if (tree->parent == root || tree->parent == XCB_NONE)
                    tops.append(windows[i]);
                else
                    higher.append(tree->parent);
            }
            free(tree);
        }
        windows = higher;
    }
    return tops;
}

} // namespace

// Our windows are the ones in the list of our own: no walk over everyone else's.
void X11Capture::leaveOutOurs(QImage& picture, const QRect& area) {
    const QList<WId> mine = OwnWindows::ids();
    if (mine.isEmpty())
        return;
    Display* display = x_->display();
    xcb_connection_t* c = XGetXCBConnection(display);
    QList<::Window> windows;
    for (WId id : mine)
        windows.append(::Window(id));
    QSet<::Window> ours;
    QRegion hidden;
    for (const Top& top : placed(c, topsOf(c, x_->root(), windows))) {
        ours.insert(top.window);
        if (top.shown)
            hidden += top.rect.intersected(area);
    }
    if (hidden.isEmpty())
        return;

    QPainter painter(&picture);
    painter.setClipRegion(hidden.translated(-area.topLeft()));
    painter.fillRect(picture.rect(), Qt::black); // the bare root, as no wallpaper is drawn
    if (!composite_)
        return;
    // What lies beneath, painted bottom to top.
    QList<::Window> children;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(x_->root())), nullptr)) {
        const xcb_window_t* list = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (!ours.contains(list[i]))
                children.append(list[i]);
        free(tree);
    }
    for (const Top& top : placed(c, children)) {
        if (!top.shown || !hidden.intersects(top.rect))
            continue;
        QRect needed = (hidden & QRegion(top.rect)).boundingRect();
        ::Pixmap pixmap = XCompositeNameWindowPixmap(display, top.window);
        if (x_->failed() || !pixmap)
            continue;
        QImage part = read(pixmap, needed.translated(-top.rect.topLeft()));
        XFreePixmap(display, pixmap);
        x_->failed();
        if (!part.isNull())
            painter.drawImage(needed.topLeft() - area.topLeft(), part);
    }
}

QImage X11Capture::grab(const DisplayInfo& display, QSize size) {
    std::lock_guard guard(x_->lock());
    const QRect area = display.bounds.toRect();
    if (area.isEmpty())
        throw TuvelaError("Цього екрана вже немає.");
    QImage picture = readShared(area);
    if (picture.isNull())
        throw TuvelaError("Не вдалося зняти екран.");
    leaveOutOurs(picture, area);
    // The shared pixels are read again by the next grab: what goes out is always a copy of its own.
    if (picture.size() == size)
        return picture.copy();
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace tuvela::x11
