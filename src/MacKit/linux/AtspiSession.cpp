#include "MacKit/linux/AtspiSession.h"

#include <set>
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
} // namespace tuvela::atspi

// libatspi's data slot of a connection's GLib setup (exported by the library, not declared in its
// headers).
extern "C" dbus_int32_t _dbus_gmain_connection_slot;

namespace tuvela::atspi {

namespace {

// libatspi ties each program's own (peer-to-peer) connection to GLib's default context, whatever
// context it was given, and ties it there again before every call it makes on it. Qt's loop on
// the main thread iterates that context, reads the replies our thread waits for, and the waiting
// call ends at its time-out with nothing. So once a program's connection exists, its GLib setup
// is replaced by one that names the default context and holds no watch: libatspi's own setup call
// then finds it "already in place" and adds nothing, and only libatspi's blocking calls, under
// our lock, read the connection. What the setup holds first is its context.
struct Unwatched {
    GMainContext* context = g_main_context_default();
    void* rest[4] = {};
};

// The setups we put in place (used under the lock only).
std::set<void*>& unwatchedSetups() {
    static std::set<void*> setups;
    return setups;
}

void unwatch(DBusConnection* connection) {
    if (!connection || connection == atspi_get_a11y_bus() || _dbus_gmain_connection_slot < 0)
        return;
    if (unwatchedSetups().count(dbus_connection_get_data(connection, _dbus_gmain_connection_slot)))
        return;
    // Removing the functions removes the sources of the old setup; replacing the data frees it.
    dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_wakeup_main_function(connection, nullptr, nullptr, nullptr);
    auto* setup = new Unwatched;
    unwatchedSetups().insert(setup);
    dbus_connection_set_data(connection, _dbus_gmain_connection_slot, setup, [](void* p) {
        unwatchedSetups().erase(p);
        delete static_cast<Unwatched*>(p);
    });
}

// Every program's own connection that libatspi has opened so far. Called with the lock held,
// right after libatspi may have opened one (its answer to the bus-address question arrives in
// `pump`).
void unwatchPrograms() {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    if (desktop->children)
        for (guint i = 0; i < desktop->children->len; ++i) {
            auto* app = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
            if (app && app->parent.app)
                unwatch(app->parent.app->bus);
        }
    g_object_unref(desktop);
}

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
    unwatchPrograms();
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
