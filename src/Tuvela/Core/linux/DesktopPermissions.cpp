#include "Kernel/Computer.h"
#include "People/AddressBook.h"
#include "Tuvela/Core/Permissions.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>

namespace tuvela {

namespace {

// A private connection to the session bus named by the environment, or none. Never starts a bus
// of its own (libdbus would try to when the address is missing).
struct Session {
    DBusConnection* bus = nullptr;

    Session() {
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (address.isEmpty())
            return;
        DBusError error;
        dbus_error_init(&error);
        bus = dbus_connection_open_private(address.constData(), &error);
        if (bus && !dbus_bus_register(bus, &error)) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
            bus = nullptr;
        }
        dbus_error_free(&error);
    }
    ~Session() {
        if (bus) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

constexpr const char* a11yBus = "org.a11y.Bus";
constexpr const char* a11yPath = "/org/a11y/bus";
constexpr const char* properties = "org.freedesktop.DBus.Properties";
constexpr const char* a11yStatus = "org.a11y.Status";
constexpr const char* isEnabled = "IsEnabled";
constexpr int answerMs = 2000;

// The accessibility bus launcher answers and says accessibility is on.
bool accessibilityOn() {
    Session session;
    if (!session.bus)
        return false;
    DBusMessage* call = dbus_message_new_method_call(a11yBus, a11yPath, properties, "Get");
    if (!call)
        return false;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &a11yStatus, DBUS_TYPE_STRING, &isEnabled, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(session.bus, call, answerMs, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply)
        return false;
    bool on = false;
    DBusMessageIter it, variant;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
            dbus_bool_t value = false;
            dbus_message_iter_get_basic(&variant, &value);
            on = value;
        }
    }
    dbus_message_unref(reply);
    return on;
}

// Turns accessibility on, as the desktop's own switch for it does.
void enableAccessibility() {
    Session session;
    if (!session.bus)
        return;
    DBusMessage* call = dbus_message_new_method_call(a11yBus, a11yPath, properties, "Set");
    if (!call)
        return;
    DBusMessageIter it, variant;
    dbus_message_iter_init_append(call, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &a11yStatus);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &isEnabled);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_bool_t on = true;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
    dbus_message_iter_close_container(&it, &variant);
    DBusError error;
    dbus_error_init(&error);
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(session.bus, call, answerMs, &error))
        dbus_message_unref(reply);
    dbus_message_unref(call);
    dbus_error_free(&error);
}

// The X display named by DISPLAY opens and one pixel of its root window can be read.
bool screenReadable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool read = image != nullptr;
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return read;
}

// The sound server's default input opens.
bool microphoneOpens() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioSource source(device, device.preferredFormat());
    source.start();
    const bool opened = source.error() == QAudio::NoError && source.state() != QAudio::StoppedState;
    source.stop();
    return opened;
}

// No contacts folder is nothing to read and nothing to ask for.
bool contactsReadable() {
    const AddressBook book;
    return !QFileInfo::exists(book.folder()) || book.isAllowed();
}

QStringList findSoundSettings() {
    return Permissions::soundSettings([](const QString& name) { return QStandardPaths::findExecutable(name); });
}

void openSoundSettings() {
    QStringList program = findSoundSettings();
    if (program.isEmpty())
        return;
    const QString path = program.takeFirst();
    QProcess::startDetached(path, program);
}

} // namespace

QStringList Permissions::soundSettings(const std::function<QString(const QString&)>& find) {
    // The mixers first: they show the inputs and let one be chosen or unmuted.
    const QList<QStringList> known{
        {QStringLiteral("pavucontrol")},
        {QStringLiteral("pavucontrol-qt")},
        {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
        {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")},
    };
    for (QStringList candidate : known) {
        const QString path = find(candidate.first());
        if (path.isEmpty())
            continue;
        candidate.first() = path;
        return candidate;
    }
    return {};
}

Permissions Permissions::desktop() {
    // Nothing on this system asks the owner for the screen or the contacts: the checks say what
    // works, and the row says what to do.
    return Permissions({
        {Computer::controlTitle(), accessibilityOn, enableAccessibility},
        {QStringLiteral("Бачити екран"), screenReadable, [] {},
         [] { return QStringLiteral("Екран не видно: запусти Тувелу в графічному сеансі X11"); }},
        {QStringLiteral("Контакти"), contactsReadable, [] {},
         [] {
             return QStringLiteral("Теку контактів не прочитати: дозволь читати ") + AddressBook().folder();
         }},
        {QStringLiteral("Мікрофон"), microphoneOpens, openSoundSettings,
         [] {
             return findSoundSettings().isEmpty() ? QStringLiteral("Мікрофона не знайдено: під'єднай його")
                                                  : QString();
         }},
    });
}

} // namespace tuvela
