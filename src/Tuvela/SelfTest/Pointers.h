#pragma once

#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The visible pointer flies to where it is sent in its time, plays its four acts, leaves the
// owner's own pointer alone and goes away by itself; a picture of each act in the folder.
QCoro::Task<void> pointers(SelfTest& test);

} // namespace tuvela
