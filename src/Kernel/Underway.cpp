#include "Kernel/Underway.h"

#include <atomic>

namespace tuvela {

namespace {
std::atomic<int> under{0};
}

Underway::Mark Underway::begin() {
    ++under;
    return Mark(std::shared_ptr<void>(nullptr, [](void*) { --under; }));
}

int Underway::count() { return under.load(); }

} // namespace tuvela
