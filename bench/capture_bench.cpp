// Capture plus JPEG of the whole 1920x1080 display, with and without a window of ours to leave
// out, on the test desktop:
//   bash scripts/desktop.sh build/bench/capture_bench
#include "MacKit/Eyes.h"
#include "MacKit/Platform.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace tuvela;

namespace {

// Built on the first call and shared by the benchmarks after that. Each one calls it before its
// timed loop, so setting the platform up is not measured.
Platform& platform() {
    static Platform one = Platform::linux();
    return one;
}

// A program with some text on screen, so the picture is not a blank root.
struct StandIn {
    QProcess process;
    // waitForStarted tells only that the process runs, not that its window is drawn; the extra 1.5
    // s gives the text time to appear.
    StandIn() {
        process.start("mousepad", {"--disable-server"});
        process.waitForStarted(5000);
        QThread::msleep(1500);
    }
    ~StandIn() {
        process.terminate();
        process.waitForFinished(3000);
    }
};

// The static starts the editor on the first call only, so later benchmarks and repetitions find it
// already on screen and don't pay the wait again.
void standIn() {
    static StandIn text;
}

void BM_CaptureAndJpeg(benchmark::State& state) {
    // A non-empty reason means there is nothing to measure. This has to come before capture is
    // dereferenced, and SkipWithError doesn't leave the function, hence the return.
    if (!platform().unavailable.isEmpty()) {
        state.SkipWithError(platform().unavailable.toStdString().c_str());
        return;
    }
    standIn();
    auto& capture = *platform().capture;
    std::uint32_t display = Eyes::display(capture);
    std::size_t bytes = 0;
    for (auto _ : state) {
        Shot shot = Eyes::capture(capture, display);
        // Overwritten on each pass, so jpeg_kb is the size of the last shot, not a mean.
        bytes = std::size_t(shot.jpeg.size());
        benchmark::DoNotOptimize(shot);
    }
    state.counters["jpeg_kb"] = double(bytes) / 1024;
}
BENCHMARK(BM_CaptureAndJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GrabOnly(benchmark::State& state) {
    if (!platform().unavailable.isEmpty()) {
        state.SkipWithError(platform().unavailable.toStdString().c_str());
        return;
    }
    standIn();
    auto& capture = *platform().capture;
    // Copied out, since the list is a temporary, and looked up here so that the loop times the
    // grab alone.
    const DisplayInfo display = capture.displays().first();
    for (auto _ : state)
        benchmark::DoNotOptimize(capture.grab(display, QSize(1366, 768)));
}
BENCHMARK(BM_GrabOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ShootOnly(benchmark::State& state) {
    if (!platform().unavailable.isEmpty()) {
        state.SkipWithError(platform().unavailable.toStdString().c_str());
        return;
    }
    standIn();
    auto& capture = *platform().capture;
    // Grabbed once, outside the loop: only the work of shoot on a ready picture is timed.
    QImage picture = capture.grab(capture.displays().first(), QSize(1366, 768));
    // The scale matches the grabbed size: 1366 / 1920 is about 0.711, and 1080 × 0.711 is about
    // 768.
    for (auto _ : state)
        benchmark::DoNotOptimize(Eyes::shoot(picture, QRectF(0, 0, 1920, 1080), 1366.0 / 1920));
}
BENCHMARK(BM_ShootOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A window of ours over the text, which the capture paints over from what lies beneath.
class Ours : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::magenta); }
};

void BM_CaptureWithOurWindowLeftOut(benchmark::State& state) {
    if (!platform().unavailable.isEmpty()) {
        state.SkipWithError(platform().unavailable.toStdString().c_str());
        return;
    }
    standIn();
    Ours window;
    window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(600, 300, 480, 360);
    window.show();
    // No event loop runs here, so the window is shown and painted only through these calls. The
    // sleeps alone make it at least 50 × 10 ms = 0.5 s.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    auto& capture = *platform().capture;
    std::uint32_t display = Eyes::display(capture);
    for (auto _ : state)
        benchmark::DoNotOptimize(Eyes::capture(capture, display));
}
BENCHMARK(BM_CaptureWithOurWindowLeftOut)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Must precede QGuiApplication, which picks its platform plugin when constructed; "minimal"
    // needs no display, so the benchmarks can still start and report why they skip.
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv); // image format plugins, and a window of ours
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
