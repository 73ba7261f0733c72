#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Kernel/Wake.h"
#include <qcoro/qcorotask.h>

#include <functional>

namespace tuvela::test {

namespace detail {
// QCoro's waitFor never returns for a task that has already finished (tasks start eagerly, so one
// that fails or ends before its first wait is finished at once): wait behind one turn of the loop.
template <typename T>
QCoro::Task<T> behindALoopTurn(QCoro::Task<T> task) {
    co_await Later{};
    if constexpr (std::is_void_v<T>) {
        co_await task;
    } else {
        T value = co_await task;
        co_return value;
    }
}
} // namespace detail

// Runs a task to its end on this thread's event loop and returns its value (or rethrows).
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(detail::behindALoopTurn(std::move(task)));
}

// Spins the event loop until `done` holds or about five seconds of real time have passed (a
// guard against a hung test, not a timing under test). Returns whether `done` held.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace tuvela::test
