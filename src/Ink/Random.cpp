#include "Ink/Random.h"

#include <QRandomGenerator>

namespace tuvela {

Random systemRandom() {
    return [](double low, double high) { return low + (high - low) * QRandomGenerator::system()->generateDouble(); };
}

} // namespace tuvela
