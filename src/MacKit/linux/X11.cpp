#include "MacKit/linux/X11.h"

#include <atomic>
#include <cstdlib>

namespace tuvela::x11 {

namespace {

// Errors are counted per display; the connection compares the count around its requests.
std::mutex errorsLock;
std::unordered_map<Display*, unsigned long> errorCounts;

int countError(Display* display, XErrorEvent*) {
    std::lock_guard guard(errorsLock);
    ++errorCounts[display];
    return 0;
}

unsigned long errorsOf(Display* display) {
    std::lock_guard guard(errorsLock);
    return errorCounts[display];
}

} // namespace

std::unique_ptr<Connection> Connection::open(QString* why) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        if (why)
            *why = "no X display (DISPLAY is not set)";
        return nullptr;
    }
    static std::once_flag threads;
    std::call_once(threads, [] {
        XInitThreads();
        XSetErrorHandler(countError);
    });
    Display* display = XOpenDisplay(name);
    if (!display) {
        if (why)
            *why = QString("cannot open the X display %1").arg(QString::fromLocal8Bit(name));
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display) : display_(display), root_(DefaultRootWindow(display)) {}

Connection::~Connection() {
    XCloseDisplay(display_);
    std::lock_guard guard(errorsLock);
    errorCounts.erase(display_);
}

Atom Connection::atom(const char* name) {
    auto found = atoms_.find(name);
    if (found != atoms_.end())
        return found->second;
    Atom atom = XInternAtom(display_, name, 0);
    atoms_.emplace(name, atom);
    return atom;
}

std::optional<QByteArray> Connection::bytes(::Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long before = errorsOf(display_);
    int status = XGetWindowProperty(display_, window, property, 0, 1 << 20, 0, type, &actual, &format, &count,
                                    &after, &data);
    if (status != 0 || errorsOf(display_) != before || !data || (type != AnyPropertyType && actual != type)) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    QByteArray result(reinterpret_cast<const char*>(data), int(count) * itemSize);
    XFree(data);
    return result;
}

QList<unsigned long> Connection::cardinals(::Window window, Atom property, Atom type) {
    QList<unsigned long> result;
    auto raw = bytes(window, property, type);
    if (!raw)
        return result;
    const auto* items = reinterpret_cast<const unsigned long*>(raw->constData());
    for (qsizetype i = 0; i < raw->size() / qsizetype(sizeof(long)); ++i)
        result.append(items[i]);
    return result;
}

bool Connection::message(::Window window, const char* type, long a, long b, long c, long d, long e) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = 1;
    event.xclient.display = display_;
    event.xclient.window = window;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    long data[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    unsigned long before = errorsOf(display_);
    XSendEvent(display_, root_, 0, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, 0);
    return errorsOf(display_) == before;
}

bool Connection::failed() {
    XSync(display_, 0);
    unsigned long now = errorsOf(display_);
    bool failed = now != seen_;
    seen_ = now;
    return failed;
}

} // namespace tuvela::x11
