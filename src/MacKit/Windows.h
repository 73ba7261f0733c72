#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace tuvela {

// One managed top-level window of the desktop (a window the window manager lists).
struct WindowInfo {
    std::uint64_t id = 0;   // the client window's X id
    std::int64_t pid = 0;   // its program's process id; 0 when the window does not say
    QString title;
    QString instance;       // WM_CLASS instance name, e.g. "mousepad"
    QString className;      // WM_CLASS class name, e.g. "Mousepad"
    QRectF frame;           // screen points, decorations included
    bool operator==(const WindowInfo&) const = default;
};

// The owner's windows and the programs behind them. A program counts as running with a face
// ("regular") while it has a managed window. Thread-safe; calls may block briefly on the X server.
class Windows {
public:
    virtual ~Windows() = default;

    // The window that has the owner's focus, when there is one.
    virtual std::optional<WindowInfo> front() = 0;
    // Every managed window, front-most first.
    virtual QList<WindowInfo> windows() = 0;
    // Process ids of the programs with a managed window, each once, in the order of `windows()`.
    virtual QList<std::int64_t> programs() = 0;
    // Asks the window manager to bring the window to the front and focus it. False when the
    // window is gone or the request could not be sent.
    virtual bool activate(std::uint64_t window) = 0;
    // Asks the window to close, politely (the program may ask the owner first, or refuse).
    virtual bool close(std::uint64_t window) = 0;
};

} // namespace tuvela
