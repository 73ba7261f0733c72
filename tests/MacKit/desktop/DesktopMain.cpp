#include "Kernel/ProcessEnd.h"
#include "MacKit/desktop/Pattern.h"
#include "MacKit/desktop/Settled.h"
#include "support/Finish.h"

#include <QGuiApplication>

#include "support/Drain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The desktop tests need a GUI application on the test desktop's X server (the clipboard, our
// own windows); without the desktop they skip, so the minimal platform serves them then.
// Started with --pattern, the program is instead another program showing a known picture; with
// --settled PID, another reader that prints that program's list once it has settled.
static int runTests(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--settled") == 0) {
        qputenv("QT_QPA_PLATFORM", "minimal");
        QGuiApplication app(argc, argv);
        return tuvela::test::printSettled(std::atoi(argv[2]));
    }
    bool pattern = argc > 1 && std::strcmp(argv[1], "--pattern") == 0;
    qputenv("QT_QPA_PLATFORM", std::getenv("TUVELA_DESKTOP") || pattern ? "xcb" : "minimal");
    QGuiApplication app(argc, argv);
    if (pattern) {
        tuvela::test::Pattern window;
        window.setGeometry(tuvela::test::Pattern::place);
        window.show();
        return app.exec();
    }
    ::testing::InitGoogleTest(&argc, argv);
    tuvela::test::drainAfterEachTest();
    const int failed = RUN_ALL_TESTS();
    tuvela::test::finishWoken();
    return failed;
}

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
