#include "MacKit/linux/Backends.h"

#include "MacKit/linux/X11Windows.h"

namespace tuvela::x11 {

Platform platform() {
    QString why;
    auto windows = Connection::open(&why);
    if (!windows)
        return Platform::none(why);
    Platform platform;
    platform.windows = std::make_shared<X11Windows>(std::move(windows));
    return platform;
}

} // namespace tuvela::x11
