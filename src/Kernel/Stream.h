#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Wake.h"

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tuvela {

// Why a stream ended, as its producer is told: it finished (normally or with an error), or its
// reader dropped it first.
enum class Termination { finished, dropped };

template <typename T>
class Feed;

namespace detail {

template <typename T>
struct StreamState {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<T> items;
    bool finished = false;
    std::exception_ptr error;
    bool terminated = false;
    Termination reason = Termination::finished;
    std::function<void(Termination)> onTerminated;
    std::shared_ptr<Wake> waiter;

    // Marks the end once; returns the handler to call, outside the lock.
    std::function<void(Termination)> terminate(Termination why) {
        if (terminated)
            return {};
        terminated = true;
        reason = why;
        return std::exchange(onTerminated, {});
    }
};

} // namespace detail

// The reading end of a stream of values made on any thread: a brain's answer chunks, say.
// Move-only; destroying it (or `drop`) tells the producer once that nobody reads any more.
template <typename T>
class Stream {
public:
    static std::pair<Stream<T>, Feed<T>> make();

    Stream(Stream&& other) noexcept : state_(std::move(other.state_)) {}
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { drop(); }

    // co_await next(cancel): the next value; nothing at the end of the stream or once `cancel`
    // fires; rethrows the stream's error after its last value.
    auto next(Cancel cancel = never());

    // The same for a worker thread without an event loop: blocks until a value, the end or `cancel`.
    std::optional<T> take(Cancel cancel = never());

    // The reader is done: the producer's later values are discarded.
    void drop() {
        if (!state_)
            return;
        std::function<void(Termination)> handler;
        {
            std::lock_guard guard(state_->lock);
            if (!state_->finished)
                handler = state_->terminate(Termination::dropped);
            state_->finished = true;
            state_->items.clear();
        }
        state_.reset();
        if (handler)
            handler(Termination::dropped);
    }

private:
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

    static std::optional<T> popLocked(detail::StreamState<T>& state) {
        if (!state.items.empty()) {
            T value = std::move(state.items.front());
            state.items.pop_front();
            return value;
        }
        if (state.finished && state.error)
            std::rethrow_exception(state.error);
        return std::nullopt;
    }

    std::shared_ptr<detail::StreamState<T>> state_;
};

// The writing end: copyable, usable from any thread.
template <typename T>
class Feed {
public:
    Feed() = default;

    // False once the stream has ended or its reader dropped it; the value is then discarded.
    bool yield(T value) {
        std::shared_ptr<Wake> waiter;
        {
            std::lock_guard guard(state_->lock);
            if (state_->finished)
                return false;
            state_->items.push_back(std::move(value));
            waiter = std::exchange(state_->waiter, {});
        }
        state_->changed.notify_all();
        if (waiter)
            waiter->fire();
        return true;
    }

    void finish() { end(nullptr); }
    void fail(std::exception_ptr error) { end(std::move(error)); }

    // Called once when the stream ends, outside every lock; at once when it already has.
    void onTerminated(std::function<void(Termination)> handler) {
        Termination reason;
        {
            std::lock_guard guard(state_->lock);
            if (!state_->terminated) {
                state_->onTerminated = std::move(handler);
                return;
            }
            reason = state_->reason;
        }
        handler(reason);
    }

    bool ended() const {
        std::lock_guard guard(state_->lock);
        return state_->finished;
    }

private:
    friend class Stream<T>;
    explicit Feed(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}

    void end(std::exception_ptr error) {
        std::function<void(Termination)> handler;
        std::shared_ptr<Wake> waiter;
        {
            std::lock_guard guard(state_->lock);
            if (state_->finished)
                return;
            state_->finished = true;
            state_->error = std::move(error);
            handler = state_->terminate(Termination::finished);
            waiter = std::exchange(state_->waiter, {});
        }
        state_->changed.notify_all();
        if (waiter)
            waiter->fire();
        if (handler)
            handler(Termination::finished);
    }

    std::shared_ptr<detail::StreamState<T>> state_;
};

template <typename T>
std::pair<Stream<T>, Feed<T>> Stream<T>::make() {
    auto state = std::make_shared<detail::StreamState<T>>();
    return {Stream<T>(state), Feed<T>(state)};
}

template <typename T>
auto Stream<T>::next(Cancel cancel) {
    struct Awaiter {
        std::shared_ptr<detail::StreamState<T>> state;
        Cancel cancel;
        std::uint64_t handle = 0;

        bool await_ready() {
            if (!state || cancel.cancelled())
                return true;
            std::lock_guard guard(state->lock);
            return !state->items.empty() || state->finished;
        }
        bool await_suspend(std::coroutine_handle<> coroutine) {
            auto wake = Wake::here(coroutine);
            {
                std::lock_guard guard(state->lock);
                if (!state->items.empty() || state->finished)
                    return false;
                state->waiter = wake;
            }
            handle = cancel.onCancel([wake] { wake->fire(); });
            return true;
        }
        std::optional<T> await_resume() {
            cancel.drop(handle);
            if (!state)
                return std::nullopt;
            std::lock_guard guard(state->lock);
            state->waiter.reset();
            if (cancel.cancelled())
                return std::nullopt;
            return popLocked(*state);
        }
    };
    return Awaiter{state_, std::move(cancel)};
}

template <typename T>
std::optional<T> Stream<T>::take(Cancel cancel) {
    if (!state_)
        return std::nullopt;
    auto state = state_;
    auto handle = cancel.onCancel([state] {
        { std::lock_guard guard(state->lock); }
        state->changed.notify_all();
    });
    std::unique_lock guard(state->lock);
    state->changed.wait(guard, [&] { return !state->items.empty() || state->finished || cancel.cancelled(); });
    guard.unlock();
    cancel.drop(handle);
    guard.lock();
    if (cancel.cancelled())
        return std::nullopt;
    return popLocked(*state);
}

} // namespace tuvela
