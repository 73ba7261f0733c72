#pragma once

#include <functional>

namespace tuvela::DisplayLoss {

// The display server went away: nothing on the screen can go on. `handler` is called once, on
// whichever thread found out first (any X connection of the process, the toolkit's own included),
// and the process then ends with status 1 at once, without the libraries' teardown that the other
// threads still use. Install once the application object exists and its launch is done.
void watch(std::function<void()> handler);

} // namespace tuvela::DisplayLoss
