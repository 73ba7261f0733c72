#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QGuiApplication>

#include "support/Drain.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The desktop tests need a GUI application on the test desktop's X server (the clipboard, our
// own windows); without the desktop they skip, so the minimal platform serves them then.
static int runTests(int argc, char** argv) {
    if (!std::getenv("TUVELA_DESKTOP"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tuvela::test::drainAfterEachTest();
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
