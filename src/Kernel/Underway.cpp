#include "Kernel/Underway.h"

#include <condition_variable>
#include <mutex>

namespace tuvela {

namespace {
std::mutex lock;
std::condition_variable changed;
int under = 0;

void add(int by) {
    {
        std::lock_guard guard(lock);
        under += by;
    }
    changed.notify_all();
}
} // namespace

Underway::Mark Underway::begin() {
    add(1);
    return Mark(std::shared_ptr<void>(nullptr, [](void*) { add(-1); }));
}

int Underway::count() {
    std::lock_guard guard(lock);
    return under;
}

bool Underway::waitForNone(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, limit, [] { return under == 0; });
}

} // namespace tuvela
