#include <QApplication>

#include <gtest/gtest.h>

// The desktop layer's tests drive real windows: they need a widgets application. Without a
// platform named they run on the offscreen one, so no X server is needed.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
