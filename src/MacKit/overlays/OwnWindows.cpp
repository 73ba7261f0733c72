#include "MacKit/overlays/OwnWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <QObject>

#include <algorithm>
#include <vector>

namespace tuvela::OwnWindows {

namespace {

// Keeps the registry in step with the window being shown, hidden and destroyed.
class Watch final : public QObject {
public:
    explicit Watch(QWidget* window) : QObject(window), window_(window) {}
    ~Watch() override {
        if (id_)
            leave(id_);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            id_ = window_->winId();
            enter(id_);
            break;
        case QEvent::Hide:
        case QEvent::WinIdChange:
            if (id_)
                leave(id_);
            id_ = 0;
            if (event->type() == QEvent::WinIdChange && window_->isVisible()) {
                id_ = window_->winId();
                enter(id_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* window_;
    WId id_ = 0;
};

} // namespace

void adopt(QWidget* window, const QString& name) {
    // A tool window that bypasses the window manager: no frame, no task-bar entry, no focus, and
    // Qt gives it an empty input shape on X11, so clicks go to the program below.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window->setFocusPolicy(Qt::NoFocus);
    window->setObjectName(QStringLiteral("tuvela-own-") + name);
    window->setProperty(property, true);
    window->installEventFilter(new Watch(window));
}

QRegion inkShape(const QImage& image) {
    std::vector<QRect> runs;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int start = -1;
        for (int x = 0; x < argb.width(); ++x) {
            const bool inked = qAlpha(line[x]) > 0;
            if (inked && start < 0)
                start = x;
            if (!inked && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
        if (start >= 0)
            runs.emplace_back(start, y, argb.width() - start, 1);
    }
    // An empty mask would mean no shape at all: keep one transparent pixel.
    if (runs.empty())
        return QRegion(0, 0, 1, 1);
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}

bool composited() {
    if (QGuiApplication::platformName() != u"xcb")
        return true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

void shapeTo(QWidget* window, const QImage& picture) {
    if (QGuiApplication::platformName() == u"xcb")
        window->setMask(inkShape(picture));
}

} // namespace tuvela::OwnWindows
