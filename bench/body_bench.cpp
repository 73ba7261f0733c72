// One full observation (front program, elements, capture, state text) and one `type` into
// mousepad, through the body on the test desktop:
//   bash scripts/desktop.sh build/bench/body_bench
#include "Hands/Mac.h"
#include "MacKit/Platform.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Tasks.h"

#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace tuvela;

namespace {

struct Body {
    Platform platform = Platform::linux();
    std::shared_ptr<Mac> mac;
    QProcess text;
    Body() {
        if (!platform.unavailable.isEmpty())
            return;
        auto clock = Clock::system();
        mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(),
                                    Programs::desktop(platform.windows, clock), clock, MacTiming{}, QStringList());
        text.start("mousepad", {"--disable-server"});
        text.waitForStarted(5000);
        for (int i = 0; i < 300; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        for (const auto& w : platform.windows->windows())
            if (w.pid == text.processId())
                platform.windows->activate(w.id);
        QThread::msleep(500);
    }
    ~Body() {
        text.terminate();
        text.waitForFinished(3000);
    }
};

// Made on first use and ended before the application, whose clipboard it uses.
std::unique_ptr<Body> one;
Body& body() {
    if (!one)
        one = std::make_unique<Body>();
    return *one;
}

void BM_Observe(benchmark::State& state) {
    if (!body().mac) {
        state.SkipWithError(body().platform.unavailable.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        Observation seen = test::run(body().mac->observe(false));
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_Observe)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TypeIntoMousepad(benchmark::State& state) {
    if (!body().mac) {
        state.SkipWithError(body().platform.unavailable.toStdString().c_str());
        return;
    }
    test::run(body().mac->observe(false));
    for (auto _ : state) {
        Command type = Command::Type{"hello world ", std::nullopt};
        QString result = test::run(body().mac->perform(type));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_TypeIntoMousepad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    one.reset();
    return 0;
}
