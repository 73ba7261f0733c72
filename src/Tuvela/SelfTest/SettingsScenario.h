#pragma once

#include <functional>

namespace tuvela {

class Controller;
class SelfTest;

// How the settings derive the model and the computer a brain works on, on a controller whose
// settings window is open: the key-based brain is chosen (then `chosen` runs), an own model is
// kept, and the brain's models are left as they were.
void settingsOnController(SelfTest& test, Controller& controller, const std::function<void()>& chosen);
// How a renamed or removed computer takes its folders and the records along, and that the old
// knowledge key is still read.
void settingsValues(SelfTest& test);

} // namespace tuvela
