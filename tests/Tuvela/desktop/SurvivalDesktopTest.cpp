// The real program against what its surroundings do to it: its display server ending under it
// (an X server this test starts and ends itself), and twenty starts at once.

#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace tuvela::test {
namespace {

// An X server of this test's own, on a display number it picks itself.
struct OwnXServer {
    QProcess server;
    QString display;

    OwnXServer() {
        server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
        if (!server.waitForStarted(10000))
            return;
        spinUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, 30000);
        const QByteArray number = server.readLine().trimmed();
        if (!number.isEmpty())
            display = ":" + QString::fromLatin1(number);
    }
    ~OwnXServer() {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }
};

class DisplayGone : public testing::TestWithParam<int> {};

TEST_P(DisplayGone, TheProgramLogsItAndEndsWithStatusOne) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    OwnXServer x;
    ASSERT_FALSE(x.display.isEmpty()) << "Xvfb did not start";
    ProgramHome home;
    home.env.insert("DISPLAY", x.display);

    QProcess program;
    KilledAtEnd ends{program};
    program.setProcessEnvironment(home.env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return home.launched(); }, 60000)) << home.log().toStdString();

    ::kill(pid_t(x.server.processId()), GetParam());
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
    const std::string output = QString::fromUtf8(program.readAll()).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 1) << output;
    EXPECT_TRUE(home.log().contains(" the display went away: ending\n")) << home.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, DisplayGone, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Terminated");
                         });

TEST(Program, OfTwentyStartsAtOnceOneRunsAndTheOthersHandOver) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    ProgramHome home;
    std::vector<std::unique_ptr<QProcess>> starts;
    std::vector<std::unique_ptr<KilledAtEnd>> ends;
    for (int i = 0; i < 20; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        ends.push_back(std::make_unique<KilledAtEnd>(KilledAtEnd{*starts.back()}));
        starts.back()->setProcessEnvironment(home.env);
        starts.back()->setProcessChannelMode(QProcess::MergedChannels);
    }
    for (auto& start : starts)
        start->start(TUVELA_PROGRAM, {});
    auto running = [&] {
        int count = 0;
        for (auto& start : starts)
            count += start->state() != QProcess::NotRunning;
        return count;
    };
    ASSERT_TRUE(spinUntil([&] { return running() <= 1 && home.launched(); }, 180000)) << running() << " still run";
    QProcess* survivor = nullptr;
    for (auto& start : starts) {
        if (start->state() != QProcess::NotRunning) {
            survivor = start.get();
            continue;
        }
        EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start->exitCode(), 0) << "handed over: " << QString::fromUtf8(start->readAll()).toStdString();
    }
    ASSERT_NE(survivor, nullptr) << "none kept running";

    ::kill(pid_t(survivor->processId()), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return survivor->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(survivor->exitCode(), 0);
}

} // namespace
} // namespace tuvela::test
