#include "MacKit/linux/AtspiSession.h"

#include <dlfcn.h>
#include <algorithm>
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

// Whether this thread is inside libatspi for us (holds the lock).
thread_local bool inside = false;

} // namespace
} // namespace tuvela::atspi

// libatspi ties each program's own (peer-to-peer) connection to GLib's default context, whatever
// context it was given, and ties it there again before every call it makes on it. Qt's loop on
// the main thread iterates that context, would read the replies our thread waits for, and the
// waiting call would end at its time-out with nothing. libatspi makes that call through its
// exported entry, so ours stands in for it: a connection without a bus name (a program's own)
// that libatspi sets up while we are inside it goes to our private context instead. Nothing but
// our pump and libatspi's blocking calls, both under the lock, then reads it.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context) {
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const Setup original =
        reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (tuvela::atspi::inside && tuvela::atspi::atspiContext && connection && !dbus_bus_get_unique_name(connection))
        context = tuvela::atspi::atspiContext;
    if (original)
        original(connection, context);
}

namespace tuvela::atspi {

Held::Held() : guard_(atspiLock()) {
    inside = true;
    std::vector<AtspiAccessible*> drop;
    {
        std::lock_guard guard(releaseLock());
        drop.swap(released());
    }
    for (AtspiAccessible* a : drop)
        g_object_unref(a);
}

Held::~Held() {
    inside = false;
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

void pumpFor(int ms) {
    if (!atspiContext)
        return;
    // A timer of its own on the context ends the blocking iteration when no event comes.
    GSource* timer = g_timeout_source_new(guint(std::max(ms, 0)));
    g_source_set_callback(timer, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr, nullptr);
    g_source_attach(timer, atspiContext);
    g_main_context_iteration(atspiContext, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    pump();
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

GQuark roleKey() {
    static const GQuark key = g_quark_from_static_string("tuvela-role");
    return key;
}

AtspiRole roleOf(AtspiAccessible* a) {
    const GQuark key = roleKey();
    if (gpointer known = g_object_get_qdata(G_OBJECT(a), key))
        return AtspiRole(GPOINTER_TO_INT(known) - 1);
    GError* error = nullptr;
    const AtspiRole r = atspi_accessible_get_role(a, &error);
    if (!ok(error))
        return ATSPI_ROLE_INVALID;
    if (r != ATSPI_ROLE_INVALID)
        g_object_set_qdata(G_OBJECT(a), key, GINT_TO_POINTER(int(r) + 1));
    return r;
}

bool ok(GError*& error) {
    if (error) {
        g_clear_error(&error);
        return false;
    }
    return true;
}

} // namespace tuvela::atspi
