#pragma once

#include "support/ManualClock.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tuvela::test {

struct Driven {
    QString result;
    Duration waited{};
};

// Runs the task to its end, moving the manual clock on by `step` whenever the task sleeps, and
// tells how much clock time it took.
inline Driven drive(QCoro::Task<QString> task, ManualClock& clock,
                    Duration step = std::chrono::milliseconds(100)) {
    std::optional<QString> result;
    auto keep = [](QCoro::Task<QString> task, std::optional<QString>& out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(std::move(task), result);
    Driven driven;
    for (int guard = 0; !result && guard < 100000; ++guard) {
        QCoreApplication::processEvents();
        if (!result && clock.sleepers() > 0) {
            clock.advance(step);
            driven.waited += step;
        }
    }
    driven.result = result.value_or("(did not finish)");
    return driven;
}

} // namespace tuvela::test
