#pragma once

#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tuvela::test {

struct Driven {
    QString result;
    Duration waited{};
};

// Runs the task to its end, moving the manual clock on by `step` whenever the task sleeps, and
// tells how much clock time it took. While the task waits for a thread of the pool, time stands.
inline Driven drive(QCoro::Task<QString> task, ManualClock& clock,
                    Duration step = std::chrono::milliseconds(100)) {
    std::optional<QString> result;
    auto keep = [](QCoro::Task<QString> task, std::optional<QString>& out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(std::move(task), result);
    Driven driven;
    QElapsedTimer guard; // against a hung test, not a timing under test
    guard.start();
    while (!result && guard.elapsed() < 60000) {
        QCoreApplication::processEvents();
        if (result)
            break;
        if (clock.sleepers() > 0) {
            clock.advance(step);
            driven.waited += step;
        } else {
            QThread::yieldCurrentThread();
        }
    }
    driven.result = result.value_or("(did not finish)");
    return driven;
}

} // namespace tuvela::test
