#pragma once

#include <QString>

namespace tuvela::NextStep {

// A failure the owner is told, with what to do next in the same sentence where the program knows
// it: a missing microphone, a brain whose program is not installed here. Any other text, and
// every answer of the model, stays as it is.
QString added(const QString& told);

} // namespace tuvela::NextStep
