#pragma once

// What the body's source files share: the hop to its worker thread and the answers they give.

#include "Hands/Mac.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Underway.h"
#include "Kernel/Wake.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <type_traits>
#include <vector>

namespace tuvela {

// What every call shares with the body, and outlives it: whether the body still lives, the
// tokens of the calls under way (for `stop`), and the queue of calls waiting for their turn.
struct Mac::Calls {
    std::atomic<bool> alive{true};

    std::mutex lock; // guards `tokens`
    std::vector<Cancel> tokens;

    // Main thread only.
    struct Waiter {
        std::shared_ptr<Wake> wake;
        bool granted = false;
    };
    bool busy = false;
    std::deque<std::shared_ptr<Waiter>> waiting;

    // The turn goes to the first waiter, else nobody has it.
    void release() {
        if (waiting.empty()) {
            busy = false;
            return;
        }
        std::shared_ptr<Waiter> next = waiting.front();
        waiting.pop_front();
        next->granted = true;
        next->wake->fire();
    }
};

// One call of the body, from its start to its end: its own token, which the caller's token, the
// body's `stop` and the body's end fire; and its turn.
class Mac::Call {
public:
    Call(std::shared_ptr<Calls> calls, const Cancel& caller) : calls_(std::move(calls)), link_(caller, token) {
        std::lock_guard guard(calls_->lock);
        calls_->tokens.push_back(token);
        if (!calls_->alive)
            token.cancel();
    }
    ~Call() {
        {
            std::lock_guard guard(calls_->lock);
            std::erase(calls_->tokens, token);
        }
        if (holds_)
            calls_->release();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Whether the body has gone: nothing of it may be touched then.
    bool gone() const { return !calls_->alive; }

    // co_await call.turn(): true once it is this call's turn, false when its token fired first.
    auto turn() {
        struct Awaiter {
            Call& call;
            std::shared_ptr<Calls::Waiter> me;
            std::uint64_t handle = 0;
            bool await_ready() {
                if (call.calls_->busy)
                    return false;
                call.calls_->busy = true;
                call.holds_ = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> coroutine) {
                me = std::make_shared<Calls::Waiter>();
                me->wake = Wake::here(coroutine);
                call.calls_->waiting.push_back(me);
                handle = call.token.onCancel([wake = me->wake] { wake->fire(); });
            }
            bool await_resume() {
                if (!me)
                    return !call.token.cancelled();
                call.token.drop(handle);
                if (me->granted) {
                    call.holds_ = true;
                    return !call.token.cancelled();
                }
                std::erase(call.calls_->waiting, me);
                return false;
            }
        };
        return Awaiter{*this};
    }

    Cancel token;

private:
    std::shared_ptr<Calls> calls_;
    CancelLink link_;
    bool holds_ = false;
};

template <typename F>
auto Mac::work(F f) -> QCoro::Task<decltype(f())> {
    using Result = decltype(f());
    // Only copies from here on: the body may be gone when the work comes back.
    std::shared_ptr<Calls> calls = calls_;
    QFuture<Result> future =
        QtConcurrent::run(&pool_, [f = std::move(f), underway = Underway::begin()]() mutable { return f(); });
    if constexpr (std::is_void_v<Result>) {
        co_await future;
        if (!calls->alive)
            throw Cancelled();
    } else {
        Result value = co_await future;
        if (!calls->alive)
            throw Cancelled();
        co_return value;
    }
}

template <typename T>
QCoro::Task<T> Mac::guarded(QCoro::Task<T> task) {
    std::shared_ptr<Calls> calls = calls_;
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (!calls->alive)
            throw Cancelled();
    } else {
        T value = co_await std::move(task);
        if (!calls->alive)
            throw Cancelled();
        co_return value;
    }
}

namespace answers {

// The marker of a field that kept its old value; it never reaches the model.
inline const QString unchanged = QStringLiteral("unchanged");
inline const QString inField = QStringLiteral("ok, the text is in the field");
inline const QString didNotChange = QStringLiteral("not confirmed: the field did not change");
inline const QString stopped = QStringLiteral("failed: stopped");
inline const QString noSuchElement = QStringLiteral("failed: no such element");

} // namespace answers

inline double seconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

inline Duration fromSeconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

} // namespace tuvela
