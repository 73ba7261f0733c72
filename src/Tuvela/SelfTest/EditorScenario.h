#pragma once

#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The body against the real text editor (mousepad): opening, typing, replacing, writing at once,
// waiting for a still screen, the clipboard given back, a whole field set, every kind of mark,
// and what the model is told of its marks, the selection and the pointer.
QCoro::Task<void> textEditor(SelfTest& test);

} // namespace tuvela
