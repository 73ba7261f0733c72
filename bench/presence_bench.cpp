// The face's cost: the share of a core it takes while idle, while listening to a changing level
// and while thinking (the timeline), and the time from a phase change to the repainted frame.
// On the test desktop (real X windows, no compositor):
//   bash scripts/desktop.sh build/bench/presence_bench
// Elsewhere it runs on the offscreen platform.
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/PanelSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

using namespace tuvela;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Face& face() {
    static Face* one = [] {
        auto* f = new Face([] { return new QMenu; }, PanelSystem::system(),
                           FaceMemory{[] { return std::optional(QPoint(900, 500)); }, [](QPoint) {}});
        f->orderFront();
        return f;
    }();
    return *one;
}

// Runs the event loop for `seconds`, sleeping whenever nothing happens, with `every50ms` on a timer.
void spin(double seconds, const std::function<void()>& every50ms = {}) {
    QEventLoop loop;
    QTimer ticks;
    if (every50ms) {
        QObject::connect(&ticks, &QTimer::timeout, every50ms);
        ticks.start(50);
    }
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core the process used over `seconds` of the event loop.
void share(benchmark::State& state, const FaceLook& look, bool levels) {
    face().setLook(look);
    spin(0.3);
    for (auto _ : state) {
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(3, levels ? std::function<void()>([] {
            // The level meter's six steps, changing as speech does.
            FaceLook l = face().look();
            l.level = float(QRandomGenerator::global()->bounded(6)) / 5.0f;
            face().setLook(l);
        })
                       : std::function<void()>());
        const double used = cpuSeconds() - cpu;
        state.counters["core %"] = 100 * used / (double(wall.nsecsElapsed()) / 1e9);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    }
}

void BM_FaceIdle(benchmark::State& state) { share(state, {Orb::Phase::off}, false); }
BENCHMARK(BM_FaceIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FaceListeningToAChangingLevel(benchmark::State& state) {
    share(state, {Orb::Phase::hearing, 0.4f}, true);
}
BENCHMARK(BM_FaceListeningToAChangingLevel)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FaceThinking(benchmark::State& state) { share(state, {Orb::Phase::thinking}, false); }
BENCHMARK(BM_FaceThinking)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// From a new phase to the face's frame painted and flushed to the window.
void BM_PhaseToRepaintedFrame(benchmark::State& state) {
    const Orb::Phase phases[] = {Orb::Phase::listening, Orb::Phase::hearing, Orb::Phase::off, Orb::Phase::acting};
    int i = 0;
    for (auto _ : state) {
        FaceLook look{phases[i++ % 4], 0.6f, Orb::Doing::writing};
        face().setLook(look);
        face().view()->repaint();
    }
    face().setLook({Orb::Phase::off});
}
BENCHMARK(BM_PhaseToRepaintedFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", std::getenv("TUVELA_DESKTOP") ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
