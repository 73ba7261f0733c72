#include "Kernel/ProcessEnd.h"
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The tray icon and the menu are widgets: a widget application, on the test desktop when there
// is one, offscreen otherwise.
static int runTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", std::getenv("TUVELA_DESKTOP") ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
