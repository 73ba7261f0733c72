#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace tuvela::test {

// After the last test: tasks whose owners went at its end were woken to finish; let them, so that
// nothing they hold is still waiting when the program leaves.
inline void finishWoken() {
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace tuvela::test
