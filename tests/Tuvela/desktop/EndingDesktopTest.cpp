// The real program on the test desktop: its hot key (pressed through XTest) turns listening on, it
// shows its face (a real click on it switches listening off), writes its log, keeps its settings,
// and ends on SIGTERM with every child it started.

#include "MacKit/Platform.h"
#include "MacKit/overlays/Pictures.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

namespace tuvela::test {
namespace {

// Pixels of the face's ring (a circle of 23 points around the orb's centre, outside its picture)
// that are gold-warm.
int warmRing(const QImage& shot, QPoint centre) {
    int warm = 0;
    for (int degree = 0; degree < 360; degree += 3) {
        const double a = degree * M_PI / 180;
        const QRgb p = shot.pixel(centre + QPoint(int(std::lround(22.5 * std::cos(a))), int(std::lround(22.5 * std::sin(a)))));
        warm += qRed(p) > qGreen(p) && qGreen(p) > qBlue(p) && qRed(p) - qBlue(p) > 60;
    }
    return warm;
}

// Gold-warm pixels anywhere in the face's 60 x 60 (the ring, the picture's eyes while not greyed).
int warmFace(const QImage& shot, QPoint centre) {
    int warm = 0;
    for (int y = -30; y < 30; ++y)
        for (int x = -30; x < 30; ++x) {
            const QRgb p = shot.pixel(centre + QPoint(x, y));
            warm += qRed(p) > qGreen(p) && qGreen(p) > qBlue(p) && qRed(p) - qBlue(p) > 60;
        }
    return warm;
}

TEST(Program, ItsHotKeyTurnsListeningOnItsFaceOffAndItEndsCleanlyOnSigterm) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    try {
        SileroDetector::shared();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no voice-activity detector: " << e.what();
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("bin"));
    ASSERT_TRUE(QFile::link(TUVELA_FAKE_AGENT, dir.filePath("bin/codex")));
    // The program's own folders, apart from the other tests'.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.insert(name, dir.filePath(name));
    env.insert("PATH", dir.filePath("bin") + ":" + env.value("PATH"));
    env.insert("FAKE_AGENT_SCRIPT", dir.filePath("no-script"));

    Settings settings;
    settings.talk = Talk::mac;
    settings.recognizer = RecognizerKind::server;
    settings.serverURL = "http://127.0.0.1:9/v1/audio/transcriptions";
    settings.rules = "- говори коротко";
    // Alt+Space is the window manager's own.
    settings.hotKey = HotKey::control;
    Defaults defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
    ASSERT_TRUE(settings.save(defaults));

    // The sound server's cookie stays where the desktop put it.
    const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
    if (QFile::exists(cookie))
        env.insert("PULSE_COOKIE", cookie);
    DesktopMicrophone microphone;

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
    EXPECT_FALSE(log().contains(" listens by itself")) << "listening waits for the owner";
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);
    ASSERT_TRUE(spinUntil([&] { return log().contains(" listens by itself, server"); }, 60000)) << log().toStdString();
    // The brain is warmed as listening starts: its program runs below ours.
    QList<qint64> children;
    ASSERT_TRUE(spinUntil(
        [&] {
            children = descendants(pid);
            return !children.isEmpty();
        },
        30000));

    // The face, 20 points in from the bottom-right corner on a first launch, its ring gold while it
    // listens; a real click switches listening off: the ring goes and the picture greys.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre(screen.right() + 1 - 20 - 30, screen.bottom() + 1 - 20 - 30);
    auto shot = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    QImage seen;
    EXPECT_TRUE(spinUntil([&] { return warmRing(seen = shot(), centre) > 60; }, 30000)) << warmRing(seen, centre);
    seen.copy(QRect(centre - QPoint(60, 60), QSize(120, 120))).scaled(360, 360).save(picturePath("program-face-listening"));
    auto events = Platform::linux().events;
    events->move(centre);
    events->button(Button::left, true, centre, 1);
    events->button(Button::left, false, centre, 1);
    EXPECT_TRUE(spinUntil([&] { return warmFace(seen = shot(), centre) == 0; }, 30000)) << warmFace(seen, centre);
    seen.copy(QRect(centre - QPoint(60, 60), QSize(120, 120))).scaled(360, 360).save(picturePath("program-face-off"));
    // Its place is kept in the defaults.
    EXPECT_EQ(Defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json")).value("face"),
              QByteArray(R"({"x":)" + QByteArray::number(centre.x() - 30) + R"(,"y":)" +
                         QByteArray::number(centre.y() - 30) + "}"));

    EXPECT_EQ(QFileInfo(logFile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                  QFile::WriteOther),
              QFile::Permissions());
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    for (qint64 child : children)
        EXPECT_TRUE(spinUntil([&] { return !alive(child); }, 5000)) << "child " << child << " outlived the program";
    // The settings are as they were: nothing was lost.
    EXPECT_EQ(Settings::load(defaults), settings);
}

} // namespace
} // namespace tuvela::test
