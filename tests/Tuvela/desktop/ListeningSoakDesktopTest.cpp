// The real program on the test desktop, listening turned on and off with its hot key again and
// again: every start builds its detection afresh, and what it made is handed back, so the
// program's resident memory stays where it was after the first cycles.

#include "SpeechInput/hearing/SileroDetector.h"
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

// The resident memory of a process in megabytes, from /proc.
double residentMegabytes(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

TEST(Program, ListeningTurnedOnAndOffTwentyTimesKeepsItsMemory) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in its quarantine: the resident size tells nothing.
    GTEST_SKIP() << "resident memory is not the program's own under AddressSanitizer";
#endif
    try {
        SileroDetector::shared();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no voice-activity detector: " << e.what();
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("bin"));
    ASSERT_TRUE(QFile::link(TUVELA_FAKE_AGENT, dir.filePath("bin/codex")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.insert(name, dir.filePath(name));
    env.insert("PATH", dir.filePath("bin") + ":" + env.value("PATH"));
    env.insert("FAKE_AGENT_SCRIPT", dir.filePath("no-script"));
    const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
    if (QFile::exists(cookie))
        env.insert("PULSE_COOKIE", cookie);

    Settings settings;
    settings.talk = Talk::mac;
    settings.recognizer = RecognizerKind::server;
    settings.serverURL = "http://127.0.0.1:9/v1/audio/transcriptions";
    settings.hotKey = HotKey::control;
    Defaults defaults(dir.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
    ASSERT_TRUE(settings.save(defaults));
    DesktopMicrophone microphone;

    QProcess program;
    KilledAtEnd ends{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    const QString logFile = dir.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log");
    auto starts = [&] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count(" listens by itself, server")
                                              : 0;
    };
    ASSERT_TRUE(spinUntil(
        [&] {
            QFile file(logFile);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(" hot key control\n");
        },
        60000));

    // Cycle n is over once start n + 1 has been logged: the reading then holds all that cycle n
    // left behind.
    QList<double> after;
    for (int start = 1; start <= 21; ++start) {
        ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);
        ASSERT_TRUE(spinUntil([&] { return starts() == start; }, 60000)) << "start " << start;
        after << residentMegabytes(pid);
        ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);
    }
    const double second = after[2];
    const double twentieth = after[20];
    std::string readings;
    for (double mb : after)
        readings += std::to_string(int(mb)) + " ";
    EXPECT_LT(twentieth - second, 40.0) << "resident MB at each start: " << readings;
    std::printf("resident MB at each start: %s\n", readings.c_str());

    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000));
}

} // namespace
} // namespace tuvela::test
