#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QApplication>

#include <gtest/gtest.h>

// The window's widgets, drawn offscreen with real fonts.
static int runTests(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
