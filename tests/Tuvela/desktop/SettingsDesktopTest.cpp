// The real program on the test desktop, with no way of talking ready: a first start from a fresh
// home opens the settings window on the talk tab by itself, and its hot key opens them there
// instead of listening.

#include "MacKit/Platform.h"
#include "MacKit/overlays/Pictures.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace tuvela::test {
namespace {

// Where the program shows its window titled "Тувела — <tab>", if it does.
std::optional<QRect> showsTab(qint64 pid, const QString& tab) {
    for (const WindowInfo& window : Platform::linux().windows->windows())
        if (window.pid == pid && window.title == "Тувела — " + tab)
            return window.frame.toRect();
    return std::nullopt;
}

// The program started in fresh folders of its own (its runtime folder too), with `chosen` stored
// when given; ended by SIGTERM at the end of the test, which checks it ends well.
struct FreshStart {
    QTemporaryDir dir;
    QProcess program;
    KilledAtEnd ends{program};

    explicit FreshStart(const std::optional<Settings>& chosen = std::nullopt) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(name, dir.filePath(name));
        QDir().mkpath(dir.filePath("run"));
        QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        if (chosen) {
            Defaults defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
            EXPECT_TRUE(chosen->save(defaults));
        }
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(TUVELA_PROGRAM, {});
        EXPECT_TRUE(program.waitForStarted(10000));
    }
    qint64 pid() const { return program.processId(); }
    QString log() const {
        QFile file(dir.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void endsWell() {
        ::kill(pid_t(pid()), SIGTERM);
        ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << QString::fromUtf8(program.readAll()).toStdString();
    }
};

TEST(Program, AFirstStartFromAFreshHomeOpensTheTalkTabWithoutATroubleBubble) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    // Nothing stored at all: no settings, no keys, no model, not even the home folders.
    FreshStart start;
    ASSERT_EQ(start.program.state(), QProcess::Running);

    // No way of talking is ready, so the first step is choosing one.
    std::optional<QRect> window;
    ASSERT_TRUE(spinUntil([&] { return bool(window = showsTab(start.pid(), QStringLiteral("Розмова"))); }, 60000))
        << "no talk tab of the program\n" << start.log().toStdString();
    // Pictured once the window has drawn its light page.
    QImage shot;
    EXPECT_TRUE(spinUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return qGray(shot.pixel(window->center())) > 180;
    }, 30000)) << "the window stays undrawn";
    shot.scaled(960, 540, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(picturePath("program-first-start"));
    // The default hot key is free under this window manager: nothing went wrong to tell.
    EXPECT_TRUE(start.log().contains(" hot key optionShift\n")) << start.log().toStdString();
    EXPECT_FALSE(start.log().contains("not grabbed")) << start.log().toStdString();
    EXPECT_FALSE(bubble(start.pid())) << "a bubble on a first start with nothing wrong";
    start.endsWell();
}

TEST(Program, OpensItsSettingsOnTheTalkTabWhenNoWayOfTalkingIsReady) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    // Only the hot key is set (Alt+Space is the window manager's own): no on-device model.
    Settings chosen;
    chosen.hotKey = HotKey::control;
    FreshStart start(chosen);
    ASSERT_TRUE(spinUntil([&] { return start.log().contains(" hot key control\n"); }, 60000)) << start.log().toStdString();
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);

    EXPECT_TRUE(spinUntil([&] { return bool(showsTab(start.pid(), QStringLiteral("Розмова"))); }, 60000))
        << "no talk tab of the program";
    EXPECT_FALSE(start.log().contains(" listens by itself"));
    start.endsWell();
}

} // namespace
} // namespace tuvela::test
