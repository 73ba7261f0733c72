#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The quick matcher and the body against the real calculator (galculator): found by its Ukrainian
// name, a button found in the element list and clicked, the program's own clicks not taken for
// the owner's, and the program closed.
QCoro::Task<void> calculator(SelfTest& test);

// The calculator's desktop entry in the self-test's own data folder, with the Ukrainian and
// Russian names a localised desktop gives it (Debian's entry has none). False when it cannot.
bool nameCalculator(const QString& dataHome);

} // namespace tuvela
