#include "MacKit/OwnWindowList.h"

#include <mutex>

namespace tuvela::OwnWindows {

namespace {

std::mutex lock;
QList<WId> shown;

} // namespace

QList<WId> ids() {
    std::lock_guard guard(lock);
    return shown;
}

bool contains(WId id) {
    std::lock_guard guard(lock);
    return shown.contains(id);
}

void enter(WId id) {
    std::lock_guard guard(lock);
    if (!shown.contains(id))
        shown.append(id);
}

void leave(WId id) {
    std::lock_guard guard(lock);
    shown.removeAll(id);
}

} // namespace tuvela::OwnWindows
