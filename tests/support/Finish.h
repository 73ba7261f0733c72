#pragma once

#include "Kernel/Underway.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThreadPool>

namespace tuvela::test {

// After the last test: tasks whose owners went at its end were woken to finish, and some still
// await work on another thread; let them all come to their end while the loop runs, so that no
// thread is still at work when the program leaves.
inline void finishWoken() {
    QElapsedTimer guard;
    guard.start();
    for (int quiet = 0; quiet < 10 && guard.elapsed() < 60000;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThreadPool* pool = QThreadPool::globalInstance();
        if (Underway::count() == 0 && pool->activeThreadCount() == 0) {
            ++quiet;
        } else {
            // Until the work has ended, for a short while at most, so that work waiting for this
            // thread is served meanwhile.
            quiet = 0;
            Underway::waitForNone(std::chrono::milliseconds(20));
            pool->waitForDone(20);
        }
    }
}

} // namespace tuvela::test
