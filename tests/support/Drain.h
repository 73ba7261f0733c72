#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace tuvela::test {

// After each test the event loop runs what is still queued for it (the resumptions of tasks that
// the test's end stopped, deferred deletions), so those tasks end as they would in the program.
class DrainAfterEachTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
};

inline void drainAfterEachTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
}

} // namespace tuvela::test
