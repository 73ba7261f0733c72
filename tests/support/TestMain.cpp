#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The tests' own process gets a real event loop: tasks resume from it, as in the program.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
