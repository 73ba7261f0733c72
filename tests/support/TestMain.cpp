#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QCoreApplication>

#include "support/Drain.h"

#include <gtest/gtest.h>

static int runTests(int argc, char** argv) {
    // The tests' own process gets a real event loop: tasks resume from it, as in the program.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tuvela::test::drainAfterEachTest();
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
