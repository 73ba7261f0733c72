#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tuvela {

// Tells when another window comes to the front: the process id of its program (0 when the window
// does not say), called on the main thread once per change of the front window.
class FrontWatch {
public:
    virtual ~FrontWatch() = default;
    virtual void start(std::function<void(std::int64_t pid)> changed) = 0;

    // The X display's active window (EWMH _NET_ACTIVE_WINDOW), watched on a thread of its own
    // with its own connection; without a display it never calls.
    static std::unique_ptr<FrontWatch> x11();
};

} // namespace tuvela
