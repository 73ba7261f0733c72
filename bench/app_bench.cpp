// The whole program on the test desktop (run it inside scripts/desktop.sh): how long it takes
// from the start of its process until it listens, and what share of one core it takes while off,
// while listening to silence and while someone speaks to it, read from /proc. Listening is turned
// on as the owner does it: the hot key, once the program says it holds it.
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/desktop/Running.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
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
        while (clock_.elapsed() < ms) {
            if (log().contains(line))
                return double(clock_.nsecsElapsed()) / 1e9;
            QThread::msleep(2);
        }
        return -1;
    }
    QString log() const {
        QFile file(dir_.filePath("XDG_STATE_HOME/Tuvela/Tuvela.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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

    // Each thread's CPU time so far by its name, in seconds.
    QMap<QString, double> threads() const {
        QMap<QString, double> byName;
        const QString tasks = QString("/proc/%1/task").arg(program_.processId());
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + "/" + tid + "/comm");
            QFile stat(tasks + "/" + tid + "/stat");
            if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(stat.readAll());
            const QStringList f = text.mid(text.lastIndexOf(')') + 2).split(' ');
            byName[QString::fromUtf8(comm.readAll()).trimmed()] +=
                double(f.value(11).toLongLong() + f.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
        }
        return byName;
    }
    qint64 pid() const { return program_.processId(); }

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
    s.hotKey = HotKey::control;
    return s;
}

// Seconds from the start until the program listens, turned on with its hot key as soon as it
// holds it; negative when it never came up or never began listening.
double listenByHotKey(Run& run, double* ready = nullptr) {
    const double held = run.until(" hot key control\n");
    if (held < 0)
        return -1;
    if (ready)
        *ready = held;
    if (QProcess::execute("xdotool", {"key", "ctrl+space"}) != 0)
        return -1;
    return run.until(" listens by itself, server");
}

void StartUntilListening(benchmark::State& state) {
    test::DesktopMicrophone microphone;
    for (auto _ : state) {
        Run run(listening());
        double ready = 0;
        const double seconds = listenByHotKey(run, &ready);
        if (seconds < 0) {
            state.SkipWithError("the program did not start listening");
            return;
        }
        state.counters["hot_key_held_s"] = ready;
        state.counters["key_to_listening_ms"] = 1000 * (seconds - ready);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(StartUntilListening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Someone speaking near the microphone: a phrase played again and again with a second between.
class Speaker {
public:
    Speaker() {
        file_ = dir_.filePath("phrase.wav");
        QProcess::execute("espeak-ng", {"-v", "uk", "-w", file_, "Доброго ранку, увімкни, будь ласка, світло на кухні"});
        // A thread of its own without an event loop: the player is waited for by its id.
        talking_ = std::thread([this] {
            const QByteArray file = file_.toLocal8Bit();
            while (!done_) {
                pid_t player = 0;
                char* argv[] = {const_cast<char*>("paplay"), const_cast<char*>(file.constData()), nullptr};
                if (posix_spawnp(&player, "paplay", nullptr, nullptr, argv, environ) == 0)
                    waitpid(player, nullptr, 0);
                for (int i = 0; i < 10 && !done_; ++i)
                    QThread::msleep(100);
            }
        });
    }
    ~Speaker() {
        done_ = true;
        talking_.join();
    }

private:
    QTemporaryDir dir_;
    QString file_;
    std::atomic<bool> done_{false};
    std::thread talking_;
};

enum class Load { off, silence, speech };

// The share of one core over 30 s, after the start has settled.
void ShareOfACore(benchmark::State& state, Load load) {
    test::DesktopMicrophone microphone;
    for (auto _ : state) {
        Run run(load == Load::off ? Settings() : listening());
        if ((load == Load::off ? run.until(" update check: off") : listenByHotKey(run)) < 0) {
            state.SkipWithError("the program did not come up or did not listen");
            return;
        }
        std::optional<Speaker> someone;
        if (load == Load::speech)
            someone.emplace();
        QThread::sleep(3);
        // Each phrase heard ends in the log, recognised or not: the count shows the load was there.
        const auto phrases = [&run] {
            const QString log = run.log();
            return log.count(QStringLiteral("recognition failed: ")) + log.count(QStringLiteral("heard: "));
        };
        const qsizetype phrasesBefore = phrases();
        const double before = run.cpu();
        const QMap<QString, double> threadsBefore = run.threads();
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(30);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double share = (run.cpu() - before) / seconds;
        state.counters["core_percent"] = 100 * share;
        state.counters["phrases"] = double(phrases() - phrasesBefore);
        // Where it went, by thread name (threads that ended meanwhile are missing).
        const QMap<QString, double> threadsAfter = run.threads();
        for (auto it = threadsAfter.begin(); it != threadsAfter.end(); ++it)
            if (const double spent = it.value() - threadsBefore.value(it.key()); spent > 0)
                std::fprintf(stderr, "  %-16s %5.2f %% of a core\n", qPrintable(it.key()), 100 * spent / seconds);
        state.SetIterationTime(30);
    }
}
BENCHMARK_CAPTURE(ShareOfACore, Off, Load::off)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ShareOfACore, ListeningToSilence, Load::silence)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ShareOfACore, ListeningWhileSomeoneSpeaks, Load::speech)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
