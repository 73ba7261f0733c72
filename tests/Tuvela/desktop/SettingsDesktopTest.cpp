// The real program on the test desktop, with no way of talking ready: its hot key opens the
// settings window on the talk tab instead of listening.

#include "MacKit/Platform.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"

#include <QDir>
#include <QFile>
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
    // Only the hot key is set: Alt+Space is the window manager's own.
    Settings chosen;
    chosen.hotKey = HotKey::control;
    Defaults defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
    ASSERT_TRUE(chosen.save(defaults));

    QProcess program;
    KilledAtEnd ends{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();

    const QString logFile = dir.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log");
    auto log = [&] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(spinUntil([&] { return log().contains(" hot key control\n"); }, 60000)) << log().toStdString();
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);

    auto windows = Platform::linux().windows;
    auto titled = [&](const QString& title) {
        for (const WindowInfo& window : windows->windows())
            if (window.pid == pid && window.title == "Тувела — " + title)
                return true;
        return false;
    };
    EXPECT_TRUE(spinUntil([&] { return titled(QStringLiteral("Розмова")); }, 60000)) << "no talk tab of the program";
    EXPECT_FALSE(log().contains(" listens by itself"));

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
} // namespace tuvela::test
