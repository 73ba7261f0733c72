#pragma once

#include "MacKit/Windows.h"
#include "MacKit/linux/X11.h"

namespace tuvela::x11 {

// The managed windows through the window manager's EWMH properties and requests.
class X11Windows final : public Windows {
public:
    explicit X11Windows(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

    std::optional<WindowInfo> front() override;
    QList<WindowInfo> windows() override;
    QList<std::int64_t> programs() override;
    bool activate(std::uint64_t window) override;
    bool close(std::uint64_t window) override;

private:
    // Who hosts the system tray: the client that owns the tray selection, and its process.
    struct Tray {
        unsigned long client = 0;
        std::int64_t pid = 0;
    };
    Tray tray();
    std::optional<WindowInfo> info(::Window window, const Tray& tray);
    std::unique_ptr<Connection> x_;
};

// The frame of a client window in root coordinates, decorations included; none when it is gone.
std::optional<QRectF> frameOf(Connection& x, ::Window window);

} // namespace tuvela::x11
