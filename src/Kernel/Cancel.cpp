#include "Kernel/Cancel.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace tuvela {

struct Cancel::State {
    std::atomic<bool> flag{false};
    std::mutex lock;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::function<void()>> wakers;
};

Cancel::Cancel() : state_(std::make_shared<State>()) {}

bool Cancel::cancelled() const { return state_->flag.load(std::memory_order_acquire); }

void Cancel::cancel() {
    std::map<std::uint64_t, std::function<void()>> wakers;
    {
        std::lock_guard guard(state_->lock);
        if (state_->flag.exchange(true, std::memory_order_acq_rel))
            return;
        wakers.swap(state_->wakers);
    }
    for (auto& [handle, waker] : wakers)
        waker();
}

std::uint64_t Cancel::onCancel(std::function<void()> waker) const {
    {
        std::lock_guard guard(state_->lock);
        if (!state_->flag.load(std::memory_order_acquire)) {
            auto handle = state_->next++;
            state_->wakers.emplace(handle, std::move(waker));
            return handle;
        }
    }
    waker();
    return 0;
}

void Cancel::drop(std::uint64_t handle) const {
    if (handle == 0)
        return;
    std::lock_guard guard(state_->lock);
    state_->wakers.erase(handle);
}

Cancel never() { return Cancel(); }

CancelLink::CancelLink(Cancel outer, Cancel inner) : outer_(std::move(outer)) {
    handle_ = outer_.onCancel([inner]() mutable { inner.cancel(); });
}

CancelLink::~CancelLink() { outer_.drop(handle_); }

} // namespace tuvela
