#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tuvela {

// Runs `action` on this thread after `wait` on the clock, unless `cancel` fires first. The task
// runs by itself; whoever holds `cancel` owns it.
inline QCoro::Task<> afterDelay(std::shared_ptr<Clock> clock, Duration wait, Cancel cancel, std::function<void()> action) {
    // Built outside the await: GCC 12 mishandles temporaries inside an await expression.
    QCoro::Task<bool> sleeping = clock->sleep(wait, cancel);
    const bool slept = co_await std::move(sleeping);
    if (slept && !cancel.cancelled())
        action();
}

} // namespace tuvela
