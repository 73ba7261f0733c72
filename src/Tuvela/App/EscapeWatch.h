#pragma once

#include "Kernel/Clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

// Two of the owner's Escapes within 0.6 s stop the work; a third soon after stops again. It is
// told only of Escapes (the input watch filters every other key and our own). Main thread.
class EscapeWatch {
public:
    static constexpr Duration within = std::chrono::milliseconds(600);

    EscapeWatch(std::shared_ptr<Clock> clock, std::function<void()> stop)
        : clock_(std::move(clock)), stop_(std::move(stop)) {}

    void escaped() {
        const Instant now = clock_->now();
        const bool twice = last_ && now - *last_ < within;
        last_ = now;
        if (twice)
            stop_();
    }

private:
    std::shared_ptr<Clock> clock_;
    std::function<void()> stop_;
    std::optional<Instant> last_;
};

} // namespace tuvela
