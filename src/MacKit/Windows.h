#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace tuvela {

// One managed top-level window of the desktop (a window the window manager lists).
struct WindowInfo {
    // What the window is to the owner: a program's, or part of the desktop itself.
    enum class Kind {
        program,
        dock,     // a panel or dock (_NET_WM_WINDOW_TYPE_DOCK)
        desktop,  // the desktop's background with its icons (_NET_WM_WINDOW_TYPE_DESKTOP)
        tray,     // a window of the program that hosts the system tray
    };

    std::uint64_t id = 0;   // the client window's X id
    std::int64_t pid = 0;   // its program's process id; 0 when the window does not say
    QString title;
    QString instance;       // WM_CLASS instance name, e.g. "mousepad"
    QString className;      // WM_CLASS class name, e.g. "Mousepad"
    QRectF frame;           // screen points, decorations included
    Kind kind = Kind::program;
    bool operator==(const WindowInfo&) const = default;
};

// Whether the window is one of the owner's programs': not the assistant's own (this process's),
// nor a panel, the desktop's background or a tray host's. Only those are listed as running,
// opened, brought forward or closed.
bool ofOwnersProgram(const WindowInfo& window);
QList<WindowInfo> ofOwnersPrograms(const QList<WindowInfo>& windows);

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
