// The real program on the test desktop, as the owner meets it: the hot key turns listening on, a
// phrase spoken into the sound server is heard (a stand-in speech server, a stand-in agent under
// the brain's real name) and answered, and two real Escapes stop a long task while listening
// stays on.

#include "MacKit/overlays/Pictures.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "Updates/Site.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"
#include "MacKit/desktop/Desktop.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tuvela::test {
namespace {

TEST(Program, AHotKeyASpokenRequestItsAnswerAndTwoEscapesStoppingALongTask) {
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
    // The first request is answered at once; the second is a task of a minute.
    QFile script(dir.filePath("script"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("done \"Дванадцята година\"\n----\nwait 60000\n----\ndone \"Готово\"\n");
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.insert(name, dir.filePath(name));
    env.insert("PATH", dir.filePath("bin") + ":" + env.value("PATH"));
    env.insert("FAKE_AGENT_SCRIPT", dir.filePath("script"));
    const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
    if (QFile::exists(cookie))
        env.insert("PULSE_COOKIE", cookie);

    // The stand-in speech server hears the phrases in turn.
    Site speechServer;
    const QStringList phrases = {QStringLiteral("Скажи мені, будь ласка, котра зараз година"),
                                 QStringLiteral("Упорядкуй, будь ласка, усі мої файли на цьому комп'ютері")};
    int heard = 0;
    speechServer.answer = [&](const SiteRequest&) {
        const QString text = phrases.value(heard++, QStringLiteral("дякую"));
        return SiteResponse{200, QJsonDocument(QJsonObject{{"text", text}}).toJson(QJsonDocument::Compact)};
    };

    Settings settings;
    settings.talk = Talk::mac;
    settings.recognizer = RecognizerKind::server;
    settings.serverURL = speechServer.url("/v1/audio/transcriptions").toString();
    settings.brain = BrainKind::codex;
    settings.speak = false;
    settings.hotKey = HotKey::control; // Alt+Space is the window manager's
    Defaults defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
    ASSERT_TRUE(settings.save(defaults));
    // Every permission given: the contacts' folder is there (the microphone below).
    QDir().mkpath(dir.filePath("XDG_DATA_HOME/contacts"));

    DesktopMicrophone microphone;

    QProcess program;
    KilledAtEnd ends{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString shown;
    auto said = [&] { return shown += QString::fromUtf8(program.readAll()); };
    const QString logFile = dir.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log");
    auto log = [&] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(spinUntil([&] { return log().contains(" hot key control\n"); }, 60000)) << log().toStdString();

    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);
    ASSERT_TRUE(spinUntil([&] { return log().contains(" listens by itself, server"); }, 60000)) << log().toStdString();

    // The owner speaks: espeak-ng into the desktop's sound server.
    auto speak = [&](const QString& phrase) {
        const QString wav = dir.filePath("phrase.wav");
        ASSERT_EQ(QProcess::execute("espeak-ng", {"-v", "uk", "-w", wav, phrase}), 0);
        QProcess player;
        player.start("paplay", {wav});
        ASSERT_TRUE(player.waitForStarted(5000));
        ASSERT_TRUE(spinUntil([&] { return player.state() == QProcess::NotRunning; }, 30000));
    };
    speak(phrases[0]);
    ASSERT_TRUE(spinUntil([&] { return log().contains(" heard: " + phrases[0]); }, 60000))
        << log().toStdString() << said().toStdString() << " uploads " << heard;
    ASSERT_TRUE(spinUntil([&] { return log().contains(" finished: Дванадцята година"); }, 60000)) << log().toStdString();
    // The answer shows in the bubble beside the face.
    std::optional<QRect> shownBubble;
    EXPECT_TRUE(spinUntil([&] { return bool(shownBubble = bubble(program.processId())); }, 30000))
        << tool("xwininfo", {"-root", "-tree"}).left(4000).toStdString();
    if (shownBubble)
        QGuiApplication::primaryScreen()
            ->grabWindow(0, shownBubble->x(), shownBubble->y(), shownBubble->width(), shownBubble->height())
            .save(picturePath("program-bubble-answer"));
    // A long task, and two Escapes of the owner's keyboard stop it; listening goes on.
    speak(phrases[1]);
    ASSERT_TRUE(spinUntil([&] { return log().contains(" heard: " + phrases[1]); }, 60000))
        << log().toStdString();
    // The agent has answered with its wait: the body waits.
    ASSERT_TRUE(spinUntil([&] { return log().count(" tokens: ") >= 2; }, 60000)) << log().toStdString();
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--delay", "100", "Escape", "Escape"}), 0);
    EXPECT_TRUE(spinUntil([&] { return log().contains(" stops the work\n"); }, 30000)) << log().toStdString();
    EXPECT_FALSE(log().contains(" Escape")) << "the owner's keys are not logged";

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << said().right(3000).toStdString();
}

} // namespace
} // namespace tuvela::test
