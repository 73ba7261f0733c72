#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Qt first: Xlib's macros would break its headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <unordered_map>

// Xlib's macros collide with ordinary words; code below uses the spelled-out values.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Always
#undef Success

namespace tuvela::x11 {

// One connection to the X server, used under its lock. Errors of a request (a window that went
// away meanwhile) are caught and reported by `failed`, never fatal.
class Connection {
public:
    // The display named by DISPLAY; `why` tells what went wrong when it cannot be opened.
    static std::unique_ptr<Connection> open(QString* why);
    ~Connection();

    Display* display() const { return display_; }
    ::Window root() const { return root_; }
    std::mutex& lock() { return lock_; }

    Atom atom(const char* name);
    // A property as raw 8/32-bit items (32-bit items widened to long, as Xlib gives them).
    std::optional<QByteArray> bytes(::Window window, Atom property, Atom type);
    QList<unsigned long> cardinals(::Window window, Atom property, Atom type);
    // Sends an EWMH client message to the root window.
    bool message(::Window window, const char* type, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0);
    // Syncs with the server; true when an error happened since the last check.
    bool failed();

private:
    Connection(Display* display);
    Display* display_;
    ::Window root_;
    std::mutex lock_;
    std::unordered_map<std::string, Atom> atoms_;
    unsigned long seen_ = 0;
};

} // namespace tuvela::x11
