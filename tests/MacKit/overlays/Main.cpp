#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QApplication>

#include "support/Drain.h"

#include <gtest/gtest.h>

// The overlays are widgets: a widgets application, on the offscreen platform unless a platform is
// named, so that these tests need no display and run side by side.
static int runTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tuvela::test::drainAfterEachTest();
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
