#include "MacKit/linux/AtspiSession.h"

#include <vector>

namespace tuvela::atspi {

namespace {

std::mutex& atspiLock() {
    static std::mutex lock;
    return lock;
}

// Objects whose last AXNode went away, waiting for the lock.
std::mutex& releaseLock() {
    static std::mutex lock;
    return lock;
}
std::vector<AtspiAccessible*>& released() {
    static std::vector<AtspiAccessible*> list;
    return list;
}

GMainContext* atspiContext = nullptr;
int currentTimeout = -1;

} // namespace

Held::Held() : guard_(atspiLock()) {
    std::vector<AtspiAccessible*> drop;
    {
        std::lock_guard guard(releaseLock());
        drop.swap(released());
    }
    for (AtspiAccessible* a : drop)
        g_object_unref(a);
}

void release(AtspiAccessible* accessible) {
    std::lock_guard guard(releaseLock());
    released().push_back(accessible);
}

bool startAtspi() {
    static bool started = [] {
        // Without a session bus libatspi aborts the process.
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* session = dbus_bus_get(DBUS_BUS_SESSION, &error);
        if (!session) {
            dbus_error_free(&error);
            return false;
        }
        dbus_connection_unref(session);
        if (atspi_init() < 0 || !atspi_get_a11y_bus())
            return false;
        atspiContext = g_main_context_new();
        atspi_set_main_context(atspiContext);
        return true;
    }();
    return started;
}

// Applies the events that arrived since the last request, so cached states and children are
// fresh. Called with the lock held.
void pump() {
    if (atspiContext)
        while (g_main_context_iteration(atspiContext, FALSE)) {
        }
}

void useTimeout(int ms) {
    if (ms != currentTimeout) {
        atspi_set_timeout(ms, ms);
        currentTimeout = ms;
    }
}

int milliseconds(Duration d) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

QString take(gchar* text) {
    if (!text)
        return {};
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

bool ok(GError*& error) {
    if (error) {
        g_clear_error(&error);
        return false;
    }
    return true;
}

} // namespace tuvela::atspi
