#include "Tuvela/Core/Pulse.h"

#include <algorithm>
#include <cmath>

namespace tuvela {

float Pulse::step(float level, bool hearing) {
    if (!hearing || !(level > 0))
        return 0;
    // std::round takes halves away from zero.
    return float(std::round(std::min(double(level) * 12.0, 1.0) * 5.0) / 5.0);
}

void Pulse::hear(float level, bool hearing) { setLevel(step(level, hearing)); }

void Pulse::setLevel(float level) {
    if (level == level_)
        return;
    level_ = level;
    emit changed();
}

} // namespace tuvela
