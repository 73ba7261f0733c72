#pragma once

#include "Kernel/Cancel.h"

#include <QDateTime>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace tuvela {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

// Time as the program sees it: steady time for durations and time-outs, wall time for what is
// shown or stored. Every wait in the program goes through one, so tests can replace it.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual QDateTime wall() const = 0;

    // Waits on the calling thread's event loop. True when the whole time passed; false, at once,
    // when `cancel` fires.
    virtual QCoro::Task<bool> sleep(Duration duration, Cancel cancel = never()) = 0;
    // The same for a worker thread: blocks the calling thread.
    virtual bool block(Duration duration, Cancel cancel = never()) = 0;

    // The real clock.
    static std::shared_ptr<Clock> system();
};

} // namespace tuvela
