#include "support/ManualClock.h"

#include "Kernel/Wake.h"

#include <algorithm>

namespace tuvela::test {

struct ManualClock::Sleeper {
    Instant deadline;
    std::function<void()> wake;
};

ManualClock::ManualClock(QDateTime wall) : now_(Instant{} + std::chrono::hours(1000)), wall_(std::move(wall)) {}

Instant ManualClock::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

QDateTime ManualClock::wall() const {
    std::lock_guard guard(lock_);
    return wall_;
}

struct ManualSleep {
    ManualClock* clock;
    Duration duration;
    Cancel cancel;
    std::shared_ptr<ManualClock::Sleeper> sleeper;
    std::uint64_t handle = 0;

    bool await_ready() const { return cancel.cancelled() || duration <= Duration::zero(); }
    void await_suspend(std::coroutine_handle<> coroutine) {
        auto wake = Wake::here(coroutine);
        sleeper = std::make_shared<ManualClock::Sleeper>();
        sleeper->wake = [wake] { wake->fire(); };
        {
            std::lock_guard guard(clock->lock_);
            sleeper->deadline = clock->now_ + duration;
            clock->sleepers_.push_back(sleeper);
        }
        handle = cancel.onCancel([wake] { wake->fire(); });
    }
    bool await_resume() {
        cancel.drop(handle);
        if (sleeper) {
            std::lock_guard guard(clock->lock_);
            std::erase(clock->sleepers_, sleeper);
        }
        return !cancel.cancelled();
    }
};

QCoro::Task<bool> ManualClock::sleep(Duration duration, Cancel cancel) {
    ManualSleep sleep{this, duration, std::move(cancel)};
    bool slept = co_await sleep;
    co_return slept;
}

bool ManualClock::block(Duration duration, Cancel cancel) {
    auto sleeper = std::make_shared<Sleeper>();
    auto handle = cancel.onCancel([this] {
        { std::lock_guard guard(lock_); }
        changed_.notify_all();
    });
    std::unique_lock guard(lock_);
    sleeper->deadline = now_ + duration;
    sleepers_.push_back(sleeper);
    changed_.wait(guard, [&] { return cancel.cancelled() || now_ >= sleeper->deadline; });
    std::erase(sleepers_, sleeper);
    guard.unlock();
    cancel.drop(handle);
    return !cancel.cancelled();
}

void ManualClock::advance(Duration by) {
    std::vector<std::shared_ptr<Sleeper>> due;
    {
        std::lock_guard guard(lock_);
        now_ += by;
        wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
        for (auto& sleeper : sleepers_)
            if (sleeper->wake && sleeper->deadline <= now_)
                due.push_back(sleeper);
        // A woken sleep no longer waits, even before its coroutine or its thread has run again.
        std::erase_if(sleepers_, [&](const auto& s) { return s->deadline <= now_; });
    }
    changed_.notify_all();
    for (auto& sleeper : due)
        sleeper->wake();
}

int ManualClock::sleepers() const {
    std::lock_guard guard(lock_);
    return int(sleepers_.size());
}

} // namespace tuvela::test
