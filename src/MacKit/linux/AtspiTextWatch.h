#pragma once

#include "MacKit/linux/AtspiSession.h"

#include "MacKit/AXNode.h"

namespace tuvela::atspi {

// A watch on the text-changed and caret-moved events of one object; none when the bus does not
// take the listener. With the lock held.
std::shared_ptr<AXTextWatch> watchText(AtspiAccessible* accessible);

} // namespace tuvela::atspi
