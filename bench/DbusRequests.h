#pragma once

// Counts the D-Bus method calls this process sends (the accessibility requests, whichever
// connection libatspi uses for them): the program defines the sending functions of libdbus
// itself and hands each call on to the real one. Include it in one source file of a program.

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace dbusRequests {

inline std::atomic<long> sent{0};
inline std::mutex lock;
inline std::map<std::string, long> byMember;

inline void count(DBusMessage* message) {
    if (!message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return;
    // The bus's own bookkeeping (matches, names) is not a request to a program.
    if (const char* to = dbus_message_get_destination(message); to && std::string(to) == "org.freedesktop.DBus")
        return;
    ++sent;
    const char* iface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    std::string key = std::string(iface ? iface : "?") + "." + (member ? member : "?");
    if (key == "org.freedesktop.DBus.Properties.Get") {
        // Which property: the second argument.
        DBusMessageIter it;
        if (dbus_message_iter_init(message, &it) && dbus_message_iter_next(&it)
            && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&it, &name);
            key += std::string(" ") + (name ? name : "?");
        }
    }
    std::lock_guard guard(lock);
    ++byMember[key];
}

inline long total() { return sent.load(); }

inline void reset() {
    sent = 0;
    std::lock_guard guard(lock);
    byMember.clear();
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace dbusRequests

extern "C" {

dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
                                            DBusPendingCall** pending, int timeout) {
    static auto next = dbusRequests::real<decltype(&dbus_connection_send_with_reply)>("dbus_connection_send_with_reply");
    dbusRequests::count(message);
    return next(connection, message, pending, timeout);
}

DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection, DBusMessage* message,
                                                       int timeout, DBusError* error) {
    static auto next = dbusRequests::real<decltype(&dbus_connection_send_with_reply_and_block)>(
        "dbus_connection_send_with_reply_and_block");
    dbusRequests::count(message);
    return next(connection, message, timeout, error);
}

dbus_bool_t dbus_connection_send(DBusConnection* connection, DBusMessage* message, dbus_uint32_t* serial) {
    static auto next = dbusRequests::real<decltype(&dbus_connection_send)>("dbus_connection_send");
    dbusRequests::count(message);
    return next(connection, message, serial);
}

} // extern "C"
