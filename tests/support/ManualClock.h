#pragma once

#include "Kernel/Clock.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tuvela::test {

// A clock whose time moves only when the test says so. Sleeps end when `advance` passes their
// deadline, so a 90-second watchdog is tested in microseconds.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime wall = QDateTime(QDate(2026, 12, 26), QTime(12, 0)));

    Instant now() const override;
    QDateTime wall() const override;
    QCoro::Task<bool> sleep(Duration duration, Cancel cancel = never()) override;
    bool block(Duration duration, Cancel cancel = never()) override;

    // Moves time on and wakes every sleep whose deadline has come.
    void advance(Duration by);
    // How many sleeps (either kind) are waiting now. A sleep whose deadline `advance` has passed
    // no longer counts, from that moment on: right after `advance`, an unchanged count proves
    // that nothing woke.
    int sleepers() const;

private:
    struct Sleeper;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    Instant now_;
    QDateTime wall_;
    std::vector<std::shared_ptr<Sleeper>> sleepers_;
    friend struct ManualSleep;
};

} // namespace tuvela::test
