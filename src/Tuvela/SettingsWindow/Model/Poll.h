#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tuvela {

// A tick every so often while started, on the given clock. Main thread only.
class Poll {
public:
    explicit Poll(std::shared_ptr<Clock> clock, Duration every = std::chrono::seconds(2));
    ~Poll() { stop(); }
    Poll(const Poll&) = delete;
    Poll& operator=(const Poll&) = delete;

    std::function<void()> onTick = [] {};

    // Starting a running poll changes nothing.
    void start();
    void stop();
    bool isRunning() const { return running_; }

private:
    static QCoro::Task<void> loop(Poll* self, std::shared_ptr<Clock> clock, Duration every, Cancel round);

    std::shared_ptr<Clock> clock_;
    Duration every_;
    Cancel round_;
    bool running_ = false;
};

} // namespace tuvela
