/*
 * Turns the raw input events of the desktop into OwnerEvents and tells posted input from the
 * owner's. start selects the events and launches the thread, run waits on the X socket and a pipe,
 * and handle translates one event and asks the ledger about it. The handler is called on the watch
 * thread. Once that thread runs, the device set and the button state are touched by it alone, so
 * they have no lock.
 */
#include "MacKit/linux/X11Watch.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tuvela::x11 {

X11Watch::X11Watch(std::unique_ptr<Connection> connection, std::shared_ptr<Ledger> ledger)
    : x_(std::move(connection)), ledger_(std::move(ledger)) {}

X11Watch::~X11Watch() {
    // poll waits without limit, so a byte in the pipe is what ends the thread. It must be joined
    // before the pipe and the members it uses go.
    if (thread_.joinable()) {
        char one = 1;
        (void)!::write(wake_[1], &one, 1);
        thread_.join();
    }
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

// Rebuilds the set from nothing, so devices that have gone drop out. Only slave devices are looked
// at, because sourceid in a raw event names the slave.
void X11Watch::findTestDevices() {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(x_->display(), XIAllDevices, &count);
    testDevices_.clear();
    for (int i = 0; i < count; ++i)
        if ((devices[i].use == XISlavePointer || devices[i].use == XISlaveKeyboard) && devices[i].name &&
            std::strstr(devices[i].name, "XTEST"))
            testDevices_.insert(devices[i].deviceid);
    if (devices)
        XIFreeDeviceInfo(devices);
}

void X11Watch::start(std::function<void(const OwnerEvent&)> handler) {
    if (thread_.joinable())
        return;
    // 2.2: raw events reach the root window even while another client holds a grab.
    int event = 0, error = 0, major = 2, minor = 2;
    // opcode_ receives the extension's major opcode, by which run recognises its events.
    if (!XQueryExtension(x_->display(), "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(x_->display(), &major, &minor) != 0)
        return; // no raw events on this server: the owner is never seen
    if (pipe(wake_) != 0)
        return;
    handler_ = std::move(handler);
    findTestDevices();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    // Selected on the master devices: with all devices an event would come once for the slave and
    // again for its master.
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(x_->display(), x_->root(), &mask, 1);
    // Devices that come later (a new XTest device is not expected, but a keyboard may be).
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask changes{XIAllDevices, int(sizeof(hierarchy)), hierarchy};
    XISelectEvents(x_->display(), x_->root(), &changes, 1);
    XSync(x_->display(), 0);
    thread_ = std::thread([this] { run(); });
}

void X11Watch::run() {
    Display* display = x_->display();
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (true) {
        // The queue is emptied before each poll, because events Xlib has already read no longer
        // make the socket readable.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display, cookie))
                continue;
            if (cookie->evtype == XI_HierarchyChanged)
                findTestDevices();
            else
                handle(static_cast<XIRawEvent*>(cookie->data));
            XFreeEventData(display, cookie);
        }
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
    }
}

void X11Watch::handle(XIRawEvent* raw) {
    bool fromTest = testDevices_.count(raw->sourceid) > 0;
    OwnerEvent event;
    Ledger::Kind kind;
    switch (raw->evtype) {
    case XI_RawKeyPress:
        kind = Ledger::Kind::keyDown;
        event.kind = OwnerEventKind::keyDown;
        // Group 0, level 0 is the keysym without modifiers, so Shift+A arrives as a.
        event.key = Key(XkbKeycodeToKeysym(x_->display(), KeyCode(raw->detail), 0, 0));
        break;
    case XI_RawButtonPress:
    case XI_RawButtonRelease: {
        bool down = raw->evtype == XI_RawButtonPress;
        kind = down ? Ledger::Kind::buttonDown : Ledger::Kind::buttonUp;
        if (raw->detail == 1) {
            // Raw motion says nothing about held buttons, so this is remembered to tell dragged
            // from moved.
            leftHeld_ = down;
            event.kind = down ? OwnerEventKind::leftDown : OwnerEventKind::leftUp;
        } else if (raw->detail == 3 && down) {
            event.kind = OwnerEventKind::rightDown;
        } else if (raw->detail >= 4 && raw->detail <= 7) {
            // A notch is a press and a release; reporting both would scroll twice.
            if (!down) {
                ledger_->claim(kind, raw->detail);
                return;
            }
            // A wheel notch: about three lines.
            event.kind = OwnerEventKind::scroll;
            event.dy = raw->detail == 4 ? 3 : raw->detail == 5 ? -3 : 0;
            event.dx = raw->detail == 6 ? 3 : raw->detail == 7 ? -3 : 0;
        } else {
            if (fromTest)
                ledger_->claim(kind, raw->detail);
            return;
        }
        // Raw events carry no root position, so the pointer is asked. The answer is where it is
        // now, which may be slightly past the click.
        if (event.kind == OwnerEventKind::leftUp || event.kind == OwnerEventKind::leftDown ||
            event.kind == OwnerEventKind::rightDown) {
            ::Window rootReturn = 0, child = 0;
            int rootX = 0, rootY = 0, winX = 0, winY = 0;
            unsigned int state = 0;
            if (XQueryPointer(x_->display(), x_->root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &state))
                event.at = QPointF(rootX, rootY);
        }
        break;
    }
    case XI_RawMotion:
        kind = Ledger::Kind::motion;
        event.kind = leftHeld_ ? OwnerEventKind::dragged : OwnerEventKind::moved;
        break;
    default:
        return;
    }
    // The ledger is asked only about XTEST devices, so a real key equal to a posted one stays the
    // owner's. An XTEST event the ledger does not know counts as the owner's too.
    event.ours = fromTest && ledger_->claim(kind, raw->detail);
    if (handler_)
        handler_(event);
}

} // namespace tuvela::x11
