#include "Kernel/Clock.h"

#include "Kernel/Wake.h"

#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace tuvela {

namespace {

struct TimerAwaiter {
    Duration duration;
    Cancel cancel;
    std::uint64_t handle = 0;

    bool await_ready() const { return cancel.cancelled() || duration <= Duration::zero(); }
    void await_suspend(std::coroutine_handle<> coroutine) {
        auto wake = Wake::here(coroutine);
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
        QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, threadContext(), [wake] { wake->fire(); });
        handle = cancel.onCancel([wake] { wake->fire(); });
    }
    bool await_resume() {
        cancel.drop(handle);
        return !cancel.cancelled();
    }
};

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    QDateTime wall() const override { return QDateTime::currentDateTime(); }

    QCoro::Task<bool> sleep(Duration duration, Cancel cancel) override {
        TimerAwaiter timer{duration, std::move(cancel)};
        bool slept = co_await timer;
        co_return slept;
    }

    bool block(Duration duration, Cancel cancel) override {
        struct Gate {
            std::mutex lock;
            std::condition_variable changed;
        };
        auto gate = std::make_shared<Gate>();
        auto handle = cancel.onCancel([gate] {
            { std::lock_guard guard(gate->lock); }
            gate->changed.notify_all();
        });
        {
            std::unique_lock guard(gate->lock);
            gate->changed.wait_for(guard, duration, [&] { return cancel.cancelled(); });
        }
        cancel.drop(handle);
        return !cancel.cancelled();
    }
};

} // namespace

std::shared_ptr<Clock> Clock::system() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace tuvela
