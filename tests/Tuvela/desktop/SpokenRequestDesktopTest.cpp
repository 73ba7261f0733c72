// The whole assistant on the test desktop: a phrase spoken into the sound server, the real
// listener, a stand-in speech server, the conductor, a stand-in agent program under the chosen
// brain's real name, the real body on mousepad, and the answer spoken by the system voice.

#include "MacKit/Platform.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/Desktop/Desktop.h"
#include "Updates/Site.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tuvela::test {
namespace {

#define NEEDS_DESKTOP()                                                                                    \
    do {                                                                                                   \
        if (!std::getenv("TUVELA_DESKTOP"))                                                                \
            GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";                                 \
    } while (false)

using Phase = Conductor::Phase;

const QString request = QStringLiteral("Напиши в редакторі привіт світ");

// The processes whose parent is `parent`.
QList<qint64> childrenOf(qint64 parent) {
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(stat.readAll());
        const QStringList after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.value(1).toLongLong() == parent && after.value(0) != "Z")
            found << pid;
    }
    return found;
}

QString commandOf(qint64 pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).replace(QChar(0), ' ').trimmed()
                                          : QString();
}

bool alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(stat.readAll());
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// The running processes of a program that were started from this test (they carry its script's
// path in their environment).
QList<qint64> startedHere(const QString& program) {
    const QByteArray mark = "FAKE_AGENT_SCRIPT=" + qgetenv("FAKE_AGENT_SCRIPT");
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !alive(pid) || !commandOf(pid).contains(program))
            continue;
        QFile environ("/proc/" + entry + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

// The recording from the null sink's monitor while it runs: whether anything loud came.
class SinkListener {
public:
    SinkListener() {
        parec_.start("parec", {"--device=null.monitor", "--format=s16le", "--rate=16000", "--channels=1", "--raw"});
        parec_.waitForStarted(5000);
    }
    ~SinkListener() { stop(); }
    void stop() {
        if (parec_.state() != QProcess::NotRunning) {
            bytes_ += parec_.readAllStandardOutput();
            parec_.terminate();
            parec_.waitForFinished(3000);
        }
    }
    int loudest() {
        bytes_ += parec_.readAllStandardOutput();
        int most = 0;
        for (qsizetype i = 0; i + 1 < bytes_.size(); i += 2)
            most = std::max(most, std::abs(int(std::int16_t(std::uint8_t(bytes_[i]) | (std::uint8_t(bytes_[i + 1]) << 8)))));
        return most;
    }

private:
    QProcess parec_;
    QByteArray bytes_;
};

struct Assistant : ::testing::Test {
    QTemporaryDir dir;
    Site speechServer;
    QList<QByteArray> uploads;
    std::unique_ptr<Controller> controller;
    QString agentLog;

    void SetUp() override {
        NEEDS_DESKTOP();
        try {
            SileroDetector::shared();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no voice-activity detector: " << e.what();
        }
        for (const char* program : {"espeak-ng", "paplay", "parec", "pactl", "mousepad"})
            ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty()) << program;
        // Folders of this test's own (the log, the settings, and the state of the mousepad it
        // opens), so that no other test of the desktop run sees them; the sound server's cookie
        // stays where the desktop put it.
        const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
        if (QFile::exists(cookie))
            qputenv("PULSE_COOKIE", cookie.toUtf8());
        // The mousepad it opens keeps its settings and session in memory, not in the desktop's
        // shared settings store, so that its end leaves no session to restore for the next test.
        qputenv("GSETTINGS_BACKEND", "memory");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            QDir().mkpath(dir.filePath(name));
            qputenv(name, dir.filePath(name).toUtf8());
        }

        // The stand-in agent program, found on PATH as the chosen brain's own program.
        QDir().mkpath(dir.filePath("bin"));
        ASSERT_TRUE(QFile::link(TUVELA_FAKE_AGENT, dir.filePath("bin/codex")));
        qputenv("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
        QFile script(dir.filePath("script"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("open \"mousepad\"\nwait 3000\nlook\n----\ntype \"привіт світ\"\nlook\n----\ndone \"Написав\"\n");
        script.close();
        qputenv("FAKE_AGENT_SCRIPT", dir.filePath("script").toUtf8());
        agentLog = dir.filePath("agent.log");
        qputenv("FAKE_AGENT_LOG", agentLog.toUtf8());

        // The stand-in speech server: every phrase is the request.
        speechServer.answer = [this](const SiteRequest& r) {
            uploads << r.body;
            return SiteResponse{200, QJsonDocument(QJsonObject{{"text", request}}).toJson(QJsonDocument::Compact)};
        };

        // Qt lists no monitor sources as inputs: the null sink's monitor becomes a plain source.
        QProcess::execute("pactl", {"load-module", "module-remap-source", "source_name=tuvela_mic",
                                    "master=null.monitor"});
        QProcess::execute("pactl", {"set-default-source", "tuvela_mic"});

        Settings settings;
        settings.talk = Talk::mac;
        settings.recognizer = RecognizerKind::server;
        settings.serverURL = speechServer.url("/v1/audio/transcriptions").toString();
        settings.speak = true;
        settings.brain = BrainKind::codex;
        ASSERT_TRUE(settings.save(Defaults::shared()));
        QDir().mkpath(Places::data());
        controller = std::make_unique<Controller>(Places::data(), Desktop::parts());
    }

    void TearDown() override {
        if (controller) {
            const qint64 self = QCoreApplication::applicationPid();
            run(controller->quit());
            // No child of the program outlives it: the brain's program has ended.
            for (qint64 child : childrenOf(self))
                EXPECT_FALSE(commandOf(child).contains("codex")) << commandOf(child).toStdString();
            controller.reset();
            // The programs the request opened go with the test, by their process ids: every
            // mousepad that carries this test's own environment.
            const QList<qint64> opened = startedHere("mousepad");
            for (qint64 pid : opened)
                ::kill(pid_t(pid), SIGTERM);
            for (qint64 pid : opened)
                if (!spinUntil([&] { return !alive(pid); }, 5000))
                    ::kill(pid_t(pid), SIGKILL);
        }
        if (std::getenv("TUVELA_DESKTOP")) {
            QProcess::execute("pactl", {"set-default-source", "null.monitor"});
            QProcess::execute("pactl", {"unload-module", "module-remap-source"});
        }
    }

    QStringList logLines() {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(Log::shared().read()).split('\n', Qt::SkipEmptyParts))
            lines << line.section(' ', 1);
        return lines;
    }
    bool logged(const QString& line, int ms) {
        return spinUntil([&] { return logLines().contains(line); }, ms);
    }
    QString agentSaw() {
        QFile file(agentLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The road after the request was taken: the agent's turns, the body in mousepad, the answer aloud.
    void checkTheRoad() {
        ASSERT_TRUE(spinUntil([&] { return agentSaw().contains("Turn") || agentSaw().contains("[results]"); }, 60000))
            << logLines().join("\n").toStdString();
        SinkListener sink;
        ASSERT_TRUE(logged("has spoken", 90000)) << logLines().join("\n").toStdString();
        sink.stop();
        const QString saw = agentSaw();
        EXPECT_TRUE(saw.contains(request)) << "the request reached the agent";
        EXPECT_TRUE(saw.contains("Mousepad")) << "the body saw mousepad in front";
        EXPECT_TRUE(saw.contains(R"(type \"привіт світ\" -> ok)")) << saw.right(3000).toStdString();
        EXPECT_EQ(controller->conductor().message(), "Написав");
        EXPECT_GT(sink.loudest(), 1000) << "the system voice's samples reach the null sink";
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.contains("speaks")) << lines.join("\n").toStdString();
        EXPECT_TRUE(!lines.filter(QRegularExpression("^tokens: ")).isEmpty());
        EXPECT_NE(controller->conductor().phase(), Phase::off) << "listening goes on";
    }
};

TEST_F(Assistant, ASpokenRequestRunsFromTheMicrophoneToTheSpokenAnswer) {
    controller->turnOn();
    ASSERT_TRUE(logged("listens by itself, server", 30000)) << logLines().join("\n").toStdString();

    // The owner speaks: espeak-ng into the desktop's sound server.
    const QString wav = dir.filePath("request.wav");
    ASSERT_EQ(QProcess::execute("espeak-ng", {"-v", "uk", "-w", wav, request}), 0);
    QProcess player;
    player.start("paplay", {wav});
    ASSERT_TRUE(player.waitForStarted(5000));
    ASSERT_TRUE(spinUntil([&] { return player.state() == QProcess::NotRunning; }, 30000));

    ASSERT_TRUE(spinUntil([&] { return !uploads.isEmpty(); }, 30000)) << "the listener cut the phrase";
    EXPECT_TRUE(uploads[0].contains("RIFF")) << "the phrase went to the speech server as WAV";
    checkTheRoad();
}

TEST_F(Assistant, ATypedRequestTakesTheSameRoad) {
    controller->turnOn();
    ASSERT_TRUE(logged("listens by itself, server", 30000)) << logLines().join("\n").toStdString();
    controller->conductor().submit(request);
    EXPECT_TRUE(logged("typed: " + request, 5000));
    checkTheRoad();
    EXPECT_TRUE(uploads.isEmpty());
}

} // namespace
} // namespace tuvela::test
