// The real program on the test desktop, with no way of talking ready: it opens its settings
// window on the talk tab instead of listening.

#include "MacKit/Platform.h"
#include "support/Tasks.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tuvela::test {
namespace {

TEST(Program, OpensItsSettingsOnTheTalkTabWhenNoWayOfTalkingIsReady) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    QTemporaryDir dir;
    // Fresh folders: no settings, no on-device model.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.insert(name, dir.filePath(name));

    QProcess program;
    struct Ends {
        QProcess& p;
        ~Ends() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } ends{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();

    auto windows = Platform::linux().windows;
    auto settings = [&] {
        for (const WindowInfo& window : windows->windows())
            if (window.pid == pid)
                return window.title;
        return QString();
    };
    ASSERT_TRUE(spinUntil([&] { return !settings().isEmpty(); }, 60000)) << "no window of the program";
    EXPECT_EQ(settings(), "Розмова");

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
} // namespace tuvela::test
