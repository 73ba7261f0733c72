#include "Kernel/ProcessEnd.h"
#include "support/Drain.h"
#include "support/Finish.h"

#include <QCoreApplication>
#if TUVELA_TEST_APP == 2
#include <QApplication>
#elif TUVELA_TEST_APP == 1
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The one main of the test programs; each program's build says which application it needs
// (TUVELA_TEST_APP: 0 Qt Core, 1 Qt Gui, 2 Qt Widgets), which screen (TUVELA_TEST_SCREEN: 0 none,
// 1 offscreen unless one is named, 2 the test desktop's X server when there is one, else
// offscreen) and whether each test's leftover work is drained and the woken work finished.

namespace {

#if TUVELA_TEST_APP == 2
QtMessageHandler standard = nullptr;

// The offscreen platform says on every raise that it cannot raise: noise, not a finding.
void quiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support raise()")))
        return;
    standard(type, context, message);
}
#endif

std::unique_ptr<QCoreApplication> application(int& argc, char** argv) {
#if TUVELA_TEST_SCREEN == 1
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#elif TUVELA_TEST_SCREEN == 2
    qputenv("QT_QPA_PLATFORM", std::getenv("TUVELA_DESKTOP") ? "xcb" : "offscreen");
#endif
#if TUVELA_TEST_APP == 2
    standard = qInstallMessageHandler(quiet);
    return std::make_unique<QApplication>(argc, argv);
#elif TUVELA_TEST_APP == 1
    return std::make_unique<QGuiApplication>(argc, argv);
#else
    // The tests' own process gets a real event loop: tasks resume from it, as in the program.
    return std::make_unique<QCoreApplication>(argc, argv);
#endif
}

int runTests(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> app = application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#if TUVELA_TEST_DRAIN
    tuvela::test::drainAfterEachTest();
#endif
    const int failed = RUN_ALL_TESTS();
#if TUVELA_TEST_FINISH
    tuvela::test::finishWoken();
#endif
    return failed;
}

} // namespace

// Ended without the libraries' exit-time teardown (see endProcess).
int main(int argc, char** argv) { tuvela::endProcess(runTests(argc, argv)); }
