#pragma once

#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// How the settings derive the model and the computer a brain works on, how a renamed or removed
// computer takes its folders and the records along, and that the old knowledge key is still read.
QCoro::Task<void> settingsModel(SelfTest& test);

} // namespace tuvela
