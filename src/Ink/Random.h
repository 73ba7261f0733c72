#pragma once

#include <functional>

namespace tuvela {

// A real number drawn uniformly from [low, high]. Marks take their jitter from one, so that no two
// marks look the same; tests hand in a seeded or scripted one.
using Random = std::function<double(double low, double high)>;

// The system's generator, no seed: every draw is fresh.
Random systemRandom();

} // namespace tuvela
