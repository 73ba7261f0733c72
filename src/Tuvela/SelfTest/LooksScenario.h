#pragma once

#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The three notebooks and the owner's standing rules, in the self-test's own home: examples are
// not commands, a command is written down and replaced, wishes go one under another, a new way
// stays beside the others, a rule is kept once and dropped by a loose phrase.
QCoro::Task<void> looks(SelfTest& test);

} // namespace tuvela
