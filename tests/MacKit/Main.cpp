#include "Kernel/MainLoop.h"
#include <QApplication>

#include <gtest/gtest.h>

// The desktop layer's tests drive real windows: they need a widgets application. They run on the
// offscreen platform unless a platform is named, or inside the test desktop, where X11 is used.
int main(int argc, char** argv) {
    const bool desktop = qEnvironmentVariable("TUVELA_DESKTOP") == u"1" && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", desktop ? "xcb" : "offscreen");
    tuvela::mainLoopWithoutGlib();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
