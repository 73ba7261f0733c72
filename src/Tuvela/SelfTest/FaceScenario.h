#pragma once

#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The face, its petals, the answer bubble, the tray icon and the settings window as the owner
// meets them: real windows on the screen, driven by the real pointer and judged by what the
// screen shows. The settings-model checks run in its middle, on its own controller.
QCoro::Task<void> face(SelfTest& test);

} // namespace tuvela
