#pragma once

#include "MacKit/Platform.h"

namespace tuvela::x11 {

// The X11 services of the display named by DISPLAY; services it cannot offer are left empty and
// `unavailable` says why.
Platform platform();

} // namespace tuvela::x11
