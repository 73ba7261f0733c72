#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QApplication>

#include "support/Drain.h"

#include <gtest/gtest.h>

// The overlays on a real X screen: a widgets application on xcb inside the test desktop; elsewhere
// the tests skip, on the offscreen platform.
static int runTests(int argc, char** argv) {
    const bool desktop = qEnvironmentVariable("TUVELA_DESKTOP") == u"1" && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", desktop ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tuvela::test::drainAfterEachTest();
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
