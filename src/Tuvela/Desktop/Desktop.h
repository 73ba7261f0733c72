#pragma once

#include "Tuvela/Core/Parts.h"

namespace tuvela::Desktop {

// Everything the controller owns, made for this computer: the body over X11 and AT-SPI, the marks
// overlay and the visible pointer (they need a QApplication), the microphone and the voices, the
// updater of the installed program, and the application's own stores (defaults, keys, log,
// records, notebooks). The updater trusts `release`'s key; its release site is the owner's setting
// "releaseSite" in the defaults when that is an address, else `release`'s.
ControllerParts parts(UpdaterConfig release = {});

} // namespace tuvela::Desktop
