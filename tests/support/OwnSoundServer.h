#pragma once

#include "SpeechInput/ServerAudio.h"
#include "support/Tasks.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tuvela::test {

// A sound server of this test's own (the desktop's serves the other tests at the same time): a
// null output, its monitor remapped into a plain source as the default input, on a socket in
// `dir`. Ended by its process id.
struct OwnSoundServer {
    explicit OwnSoundServer(QString folder) : dir(std::move(folder)) {}

    QString dir;
    QString socket() const { return dir + "/native"; }
    QString address() const { return "unix:" + socket(); }
    std::unique_ptr<QProcess> process;

    bool start() {
        QDir().mkpath(dir + "/run");
        QDir().mkpath(dir + "/state");
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_RUNTIME_PATH", dir + "/run");
        env.insert("PULSE_STATE_PATH", dir + "/state");
        env.remove("PULSE_SERVER");
        // Off the session bus, whose sound-server name the desktop's own server holds.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                                      "--use-pid-file=no",
                                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
                                      "--load=module-null-sink sink_name=null", "--load=module-always-sink",
                                      "--load=module-remap-source source_name=tuvela_mic master=null.monitor"});
        if (!process->waitForStarted(10000))
            return false;
        const bool up = spinUntil([&] { return pactl({"info"}) == 0; }, 20000);
        if (!up)
            std::fprintf(stderr, "the sound server: %s\n", process->readAll().constData());
        return up && pactl({"set-default-source", "tuvela_mic"}) == 0 && pactl({"set-default-sink", "null"}) == 0;
    }
    void stop() {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(5000);
        }
        process.reset();
    }
    ~OwnSoundServer() { stop(); }

    int pactl(const QStringList& args) const {
        QProcess tool;
        tool.start("pactl", QStringList{"-s", address()} + args);
        tool.waitForFinished(10000);
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    bool play(const QString& file) const {
        return QProcess::execute("paplay", {"-s", address(), file}) == 0;
    }
};

// Listens to the default input of the server this process uses (on the test's own server, the
// monitor of its output): the loudest sample since `quiet`.
struct ServerEar {
    std::atomic<float> loudest{0};
    std::atomic<int> pieces{0};
    std::unique_ptr<ServerCapture> capture;

    // True once the server hands over what it records.
    bool open() {
        capture.reset();
        pieces = 0;
        ServerStream stream;
        stream.role = "test ear";
        capture = ServerCapture::open(stream, 800, [this](const std::vector<float>& samples) {
            float most = 0;
            for (const float sample : samples)
                most = std::max(most, std::fabs(sample));
            if (most > loudest)
                loudest = most;
            ++pieces;
        });
        return capture && spinUntil([&] { return pieces >= 2; }, 10000);
    }
    void quiet() { loudest = 0; }
    bool hears(int timeoutMs = 10000) { return spinUntil([&] { return loudest > 0.1f; }, timeoutMs); }
};

} // namespace tuvela::test
