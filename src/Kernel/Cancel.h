#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tuvela {

// A cancellation token shared by a task and whoever may cancel it. Copies share one flag.
// Waits that take a token register a waker, so a cancelled wait returns at once.
class Cancel {
public:
    Cancel();

    bool cancelled() const;
    // Sets the flag and runs every registered waker once, outside the lock. Idempotent.
    void cancel();

    // Runs `waker` once when the token is cancelled (at once, here, when it already is).
    // Returns a handle for `drop`; 0 when the waker already ran.
    std::uint64_t onCancel(std::function<void()> waker) const;
    void drop(std::uint64_t handle) const;

    bool operator==(const Cancel& other) const { return state_ == other.state_; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A token that is never cancelled, for callers that have no task around them.
Cancel never();

// While it lives, `outer` firing fires `inner` too (at once when `outer` already has).
class CancelLink {
public:
    CancelLink(Cancel outer, Cancel inner);
    ~CancelLink();
    CancelLink(const CancelLink&) = delete;
    CancelLink& operator=(const CancelLink&) = delete;

private:
    Cancel outer_;
    std::uint64_t handle_ = 0;
};

} // namespace tuvela
