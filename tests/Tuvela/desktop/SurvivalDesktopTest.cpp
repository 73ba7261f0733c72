// The real program against what its surroundings do to it: its display server ending under it
// (an X server this test starts and ends itself), twenty starts at once, and a keyring that stays
// locked while the program waits for it (a session bus and a keyring daemon of the test's own).

#include "MacKit/desktop/Desktop.h"
#include "MacKit/overlays/Pictures.h"
#include "Tuvela/Core/Keychain.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>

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

// A session bus of the test's own, with a gnome-keyring whose login collection holds one of the
// program's keys and is locked: reading it brings up the desktop's unlock prompt, which nobody
// answers. The desktop's own keyring stays as the other tests need it.
struct LockedKeyring {
    QTemporaryDir dir;
    QProcess bus;
    QProcess keyring;
    QProcessEnvironment env;

    explicit LockedKeyring(QProcessEnvironment base) : env(std::move(base)) {
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1", "--address=unix:path=" + dir.filePath("bus")});
        if (!bus.waitForStarted(10000) ||
            !spinUntil([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; }, 30000))
            return;
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine().trimmed()));
        // What the bus starts (the prompter) shows on this desktop.
        run("dbus-update-activation-environment", {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "HOME", "XDG_CONFIG_HOME",
                                                   "XDG_DATA_HOME", "XDG_RUNTIME_DIR"});
        keyring.setProcessEnvironment(env);
        keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
        if (!keyring.waitForStarted(10000))
            return;
        keyring.write("tuvela-test");
        keyring.closeWriteChannel();
        // Asked of the bus, not of the service: a call to the service would have the bus start
        // another keyring daemon, one with no unlocked login collection.
        spinUntil([&] {
            return run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"})
                .value_or(QString())
                .contains("boolean true");
        }, 30000);
    }
    ~LockedKeyring() {
        for (QProcess* p : {&keyring, &bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // A tool run on this bus to its end; its standard output, or none when it failed.
    std::optional<QString> run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(program, arguments);
        tool.write(input);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    QString secrets(const QString& path, const QString& method, const QStringList& arguments) {
        return run("dbus-send", QStringList{"--session", "--print-reply", "--dest=org.freedesktop.secrets", path, method} +
                                    arguments)
            .value_or(QString());
    }
    // A key kept as the program's keychain library keeps it, then the collection locked.
    bool holdsALockedKey(const QString& account) {
        if (!run("secret-tool", {"store", "--label=Tuvela", "user", account, "server", Keychain::service, "type", "plaintext"},
                 "locked-key-1234"))
            return false;
        secrets("/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                {"array:objpath:/org/freedesktop/secrets/collection/login"});
        return secrets("/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
                       {"string:org.freedesktop.Secret.Collection", "string:Locked"})
            .contains("boolean true");
    }
};

TEST(Program, EndsAtOnceOnSigtermWhileTheKeyringWaitsForItsUnlockPrompt) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    ProgramHome home;
    LockedKeyring keyring(home.env);
    ASSERT_TRUE(keyring.env.contains("DBUS_SESSION_BUS_ADDRESS")) << "no bus of our own";
    ASSERT_EQ(keyring.keyring.state(), QProcess::Running) << "no keyring of our own";
    ASSERT_TRUE(keyring.holdsALockedKey("gemini"));

    QProcess program;
    KilledAtEnd ends{program};
    program.setProcessEnvironment(keyring.env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return home.launched(); }, 60000)) << home.log().toStdString();
    // The program's key reads at launch asked the keyring, which waits for its prompt.
    ASSERT_TRUE(spinUntil([] { return !tool("xdotool", {"search", "--onlyvisible", "--class", "gcr-prompter"}).isEmpty(); },
                          60000))
        << "no unlock prompt";
    QGuiApplication::primaryScreen()->grabWindow(0).scaled(960, 540, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(picturePath("program-keyring-prompt"));

    ::kill(pid_t(program.processId()), SIGTERM);
    // Half the keychain's patience (60 s): an end that waited for the prompt would still run.
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000)) << "still running";
    const std::string output = QString::fromUtf8(program.readAll()).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
}

} // namespace
} // namespace tuvela::test
