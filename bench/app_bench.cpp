// The whole program on the test desktop (run it inside scripts/desktop.sh): how long it takes
// from the start of its process until it listens, and what share of one core it takes while off
// and while listening to silence, read from /proc.
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/desktop/Running.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace tuvela;

// One run of the program with folders of its own and the given settings.
class Run {
public:
    explicit Run(const Settings& settings) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(name, dir_.filePath(name));
        const QString cookie = qEnvironmentVariable("HOME") + "/.config/pulse/cookie";
        if (QFile::exists(cookie))
            env.insert("PULSE_COOKIE", cookie);
        Defaults defaults(dir_.filePath("XDG_CONFIG_HOME/Tuvela/defaults.json"));
        settings.save(defaults);
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.setStandardOutputFile(QProcess::nullDevice());
        clock_.start();
        program_.start(TUVELA_PROGRAM, {});
        program_.waitForStarted(10000);
    }
    ~Run() {
        ::kill(pid_t(program_.processId()), SIGTERM);
        if (!program_.waitForFinished(20000))
            program_.kill();
    }
    // Seconds from the start until the log holds the line; negative when it never came.
    double until(const QString& line, int ms = 60000) {
        const QString file = dir_.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log");
        while (clock_.elapsed() < ms) {
            QFile log(file);
            if (log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(line))
                return double(clock_.nsecsElapsed()) / 1e9;
            QThread::msleep(2);
        }
        return -1;
    }
    // The process's CPU time so far, in seconds (user and system, from /proc).
    double cpu() const {
        QFile stat(QString("/proc/%1/stat").arg(program_.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QString text = QString::fromUtf8(stat.readAll());
        const QStringList f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return double(f.value(11).toLongLong() + f.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

private:
    QTemporaryDir dir_;
    QProcess program_;
    QElapsedTimer clock_;
};

Settings listening() {
    Settings s;
    s.talk = Talk::mac;
    s.recognizer = RecognizerKind::server;
    s.serverURL = "http://127.0.0.1:9/v1/audio/transcriptions";
    return s;
}

void StartUntilListening(benchmark::State& state) {
    test::DesktopMicrophone microphone;
    for (auto _ : state) {
        Run run(listening());
        const double seconds = run.until(" listens by itself, server");
        if (seconds < 0) {
            state.SkipWithError("the program did not start listening");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(StartUntilListening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The share of one core over 30 s, after the start has settled.
void ShareOfACore(benchmark::State& state, bool listen) {
    test::DesktopMicrophone microphone;
    for (auto _ : state) {
        Run run(listen ? listening() : Settings());
        if (run.until(listen ? " listens by itself, server" : " update check: off") < 0) {
            state.SkipWithError("the program did not come up");
            return;
        }
        QThread::sleep(3);
        const double before = run.cpu();
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(30);
        const double share = (run.cpu() - before) / (double(wall.nsecsElapsed()) / 1e9);
        state.counters["core_percent"] = 100 * share;
        state.SetIterationTime(30);
    }
}
BENCHMARK_CAPTURE(ShareOfACore, Off, false)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ShareOfACore, ListeningToSilence, true)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
