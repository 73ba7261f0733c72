// The real program on the test desktop: its hot key (pressed through XTest) turns listening on,
// it writes its log, keeps its settings, and ends on SIGTERM with every child it started.

#include "SpeechInput/hearing/SileroDetector.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace tuvela::test {
namespace {

// Every process below `root` (children, theirs, ...), read from /proc.
QList<qint64> descendants(qint64 root) {
    QHash<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(stat.readAll());
        const QStringList after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.value(0) != "Z")
            parents.insert(pid, after.value(1).toLongLong());
    }
    QList<qint64> found{root};
    for (qsizetype i = 0; i < found.size(); ++i)
        for (auto it = parents.begin(); it != parents.end(); ++it)
            if (it.value() == found[i])
                found << it.key();
    found.removeFirst();
    return found;
}

bool alive(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(stat.readAll());
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

TEST(Program, ItsHotKeyTurnsListeningOnAndItEndsCleanlyOnSigterm) {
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
    // Qt lists no monitor sources as inputs: the null sink's monitor becomes a plain source.
    QProcess::execute("pactl", {"load-module", "module-remap-source", "source_name=tuvela_mic", "master=null.monitor"});
    QProcess::execute("pactl", {"set-default-source", "tuvela_mic"});
    struct Sound {
        ~Sound() {
            QProcess::execute("pactl", {"set-default-source", "null.monitor"});
            QProcess::execute("pactl", {"unload-module", "module-remap-source"});
        }
    } sound;

    QProcess program;
    // A failed check leaves no program behind.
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
