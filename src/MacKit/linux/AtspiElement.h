#pragma once

#include "MacKit/linux/AtspiSession.h"

#include "MacKit/AXNode.h"

namespace tuvela::atspi {

// The AX node of an AT-SPI object, its reads and writes bounded by `timeout` milliseconds; takes
// over the reference.
AXNode wrap(AtspiAccessible* accessible, int timeout);

// A node whose every read is absent: a process with no accessible program.
AXNode silent();

} // namespace tuvela::atspi
