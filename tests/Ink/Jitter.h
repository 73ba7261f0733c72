#pragma once

#include "Ink/Random.h"

#include <deque>
#include <memory>
#include <random>

namespace tuvela::test {

// Draws from a seeded generator, so a test's marks are the same every run.
inline Random seeded(unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](double low, double high) { return std::uniform_real_distribution<double>(low, high)(*engine); };
}

// Answers the given values in turn (and records what was asked), for checking exact geometry.
struct Scripted {
    std::shared_ptr<std::deque<double>> values = std::make_shared<std::deque<double>>();
    std::shared_ptr<std::vector<std::pair<double, double>>> asked =
        std::make_shared<std::vector<std::pair<double, double>>>();

    explicit Scripted(std::initializer_list<double> list) { values->assign(list); }
    operator Random() const {
        return [values = values, asked = asked](double low, double high) {
            asked->push_back({low, high});
            double v = values->empty() ? low : values->front();
            if (!values->empty())
                values->pop_front();
            return v;
        };
    }
};

} // namespace tuvela::test
