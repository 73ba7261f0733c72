#include "MacKit/OwnWindowList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <QWindow>

#include <mutex>

namespace tuvela::OwnWindows {

namespace {

std::mutex lock;
QList<WId> shown;

// Sees every window of the application being shown, hidden and destroyed.
class Follower final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::PlatformSurface)
            return false;
        auto* window = qobject_cast<QWindow*>(object);
        if (!window || window->parent())
            return false;
        if (type == QEvent::Show)
            enter(window->winId());
        else if (type == QEvent::Hide)
            leave(window->winId());
        else if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                 QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            leave(window->winId());
        return false;
    }
};

} // namespace

QList<WId> ids() {
    std::lock_guard guard(lock);
    return shown;
}

bool contains(WId id) {
    std::lock_guard guard(lock);
    return shown.contains(id);
}

void enter(WId id) {
    std::lock_guard guard(lock);
    if (!shown.contains(id))
        shown.append(id);
}

void leave(WId id) {
    std::lock_guard guard(lock);
    shown.removeAll(id);
}

void followAll() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [] { followAll(); }, Qt::QueuedConnection);
        return;
    }
    static Follower* follower = nullptr;
    if (follower)
        return;
    follower = new Follower(app);
    app->installEventFilter(follower);
}

} // namespace tuvela::OwnWindows
