#pragma once

#include <QString>

#include <functional>

namespace tuvela {

// One global hot key: Space with a set of X modifier bits (ShiftMask 1, ControlMask 4, Mod1Mask
// 8, Mod4Mask 64), whatever NumLock and CapsLock are. Main thread only.
class GlobalHotKey {
public:
    virtual ~GlobalHotKey() = default;

    // Releases the combination held before and grabs this one. Empty when the grab holds,
    // otherwise why it failed (another program holds the combination, no display).
    virtual QString grab(unsigned modifiers) = 0;
    virtual void release() = 0;

    // Called on the main thread at each press of the grabbed combination.
    std::function<void()> onPressed = [] {};
};

} // namespace tuvela
