#include "MacKit/linux/X11Capture.h"

#include "Kernel/TuvelaError.h"

#include <QPainter>
#include <QRegion>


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
    return toImage(shared_);
}

// Whether the window or a window inside it (a window manager's frame holds the client) is ours.
static bool ours(Connection& x, ::Window window, int depth = 0) {
    static const long self = long(getpid());
    auto pid = x.cardinals(window, x.atom("_NET_WM_PID"), XA_CARDINAL);
    if (!pid.isEmpty())
        return long(pid.first()) == self;
    if (depth >= 3)
        return false;
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree(x.display(), window, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = ours(x, children[i], depth + 1);
        if (children)
            XFree(children);
    }
    return found;
}

void X11Capture::leaveOutOurs(QImage& picture, const QRect& area) {
    Display* display = x_->display();
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, x_->root(), &rootReturn, &parent, &children, &count))
        return;
    struct Top {
        ::Window window;
        QRect rect;
        bool ours;
    };
    QList<Top> tops; // bottom to top
    QRegion hidden;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.c_class == InputOnly)
            continue;
        QRect rect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                   attributes.height + 2 * attributes.border_width);
        if (!rect.intersects(area))
            continue;
        bool mine = ours(*x_, children[i]);
        tops.append({children[i], rect, mine});
        if (mine)
            hidden += rect.intersected(area);
    }
    if (children)
        XFree(children);
    x_->failed();
    if (hidden.isEmpty())
        return;

    QPainter painter(&picture);
    painter.setClipRegion(hidden.translated(-area.topLeft()));
    painter.fillRect(picture.rect(), Qt::black); // the bare root, as no wallpaper is drawn
    if (!composite_)
        return;
    for (const auto& top : tops) {
        if (top.ours || !hidden.intersects(top.rect))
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

QImage X11Capture::grab(std::uint32_t display, QSize size) {
    std::lock_guard guard(x_->lock());
    QRect area;
    for (const auto& one : displaysLocked())
        if (one.id == display)
            area = one.bounds.toRect();
    if (area.isEmpty())
        throw TuvelaError("Цього екрана вже немає.");
    QImage picture = readShared(area);
    if (picture.isNull())
        throw TuvelaError("Не вдалося зняти екран.");
    leaveOutOurs(picture, area);
    if (picture.size() == size)
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace tuvela::x11
