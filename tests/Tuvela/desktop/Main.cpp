#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The application's own parts draw windows (the overlays): a widget application on the test
// desktop's X server; without the desktop the tests skip, so the offscreen platform serves.
static int runTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", std::getenv("TUVELA_DESKTOP") ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
