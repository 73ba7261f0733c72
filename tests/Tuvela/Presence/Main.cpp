#include "Kernel/ProcessEnd.h"
#include "support/Finish.h"

#include <QApplication>

#include <gtest/gtest.h>

// The presence's unit tests drive real widgets on the offscreen platform (one 800 x 600 screen).
namespace {

QtMessageHandler standard = nullptr;

// The offscreen platform says so at every panel ordered front; nothing to see.
void quiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("does not support raise()")))
        return;
    standard(type, context, message);
}

} // namespace

static int runTests(int argc, char** argv) {
    standard = qInstallMessageHandler(quiet);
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
