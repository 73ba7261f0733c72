// Element lists of real programs on the test desktop (a text editor, a spreadsheet, a calculator,
// a web form and a long web page): how long a reading takes, how many nodes it reads and how many
// accessibility requests it sends. Run inside scripts/desktop.sh (it starts the programs and ends
// them afterwards).

#include "DbusRequests.h"
#include "WebPages.h"

#include "MacKit/Screenreader.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/desktop/Settled.h"
#include "MacKit/linux/AtspiSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tuvela;
using namespace std::chrono_literals;

namespace {

struct Editor {
    std::shared_ptr<AtspiSystem> ax = std::make_shared<AtspiSystem>();
    Screenreader reader{ax, Clock::system()};
    test::StandIn mousepad{"mousepad"};
    qint32 pid = qint32(mousepad.pid());

    Editor() {
        QElapsedTimer timer;
        timer.start();
        // Until its text area is listed.
        while (timer.elapsed() < 15000) {
            const auto reading = reader.elements(pid, 140, 700ms);
            bool field = false;
            for (const Element& e : reading.list)
                field = field || (e.kind == "field" && e.focused);
            if (field)
                break;
            QThread::msleep(100);
        }
    }
};

Editor* editor = nullptr;

// One reading of a program, printed with its requests by kind and its list.
void printReading(const char* name, const Screenreader& reader, qint32 pid) {
    dbusRequests::reset();
    const auto reading = reader.elements(pid, 140, 700ms);
    std::printf("%s: %d nodes read, %lld elements listed, %ld requests\n", name, reading.nodes,
                qlonglong(reading.list.size()), dbusRequests::total());
    {
        std::lock_guard guard(dbusRequests::lock);
        for (const auto& [member, count] : dbusRequests::byMember)
            std::printf("  %5ld %s\n", count, member.c_str());
    }
    int n = 0;
    for (const Element& e : reading.list)
        std::printf("  %d %s \"%s\"%s%s %g,%g %gx%g%s\n", ++n, qPrintable(e.kind), qPrintable(e.label),
                    e.value.isEmpty() ? "" : " value=", e.value.isEmpty() ? "" : qPrintable("\"" + e.value.left(40) + "\""),
                    e.frame.x(), e.frame.y(), e.frame.width(), e.frame.height(), e.focused ? " focused" : "");
}

// Reads a program repeatedly, with the requests of the last reading counted.
void readRepeatedly(benchmark::State& state, const Screenreader& reader, qint32 pid) {
    Screenreader::Reading reading;
    long requests = 0;
    for (auto _ : state) {
        const long before = dbusRequests::total();
        reading = reader.elements(pid, 140, 700ms);
        requests = dbusRequests::total() - before;
        benchmark::DoNotOptimize(reading);
    }
    state.counters["nodes"] = reading.nodes;
    state.counters["elements"] = double(reading.list.size());
    state.counters["requests"] = double(requests);
    state.counters["per_node"] = reading.nodes ? double(requests) / reading.nodes : 0;
}

// Reads until `ready` holds of a reading (the page has loaded and been laid out), at most 60 s.
void readUntil(const Screenreader& reader, qint32 pid, const std::function<bool(const Screenreader::Reading&)>& ready) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        const auto reading = reader.elements(pid, 140, 5000ms);
        if (reading.window && ready(reading))
            return;
        QThread::msleep(200);
    }
    std::fprintf(stderr, "the page did not show what was waited for:\n%s\n",
                 qPrintable(test::describe(reader.elements(pid, 140, 5000ms).list)));
}

bool lists(const Screenreader::Reading& r, const QString& kind, const QString& label) {
    return std::any_of(r.list.begin(), r.list.end(), [&](const Element& e) { return e.kind == kind && e.label == label; });
}


// A spreadsheet (gnumeric, 70-odd elements) read on the reader's thread while the main thread
// runs its event loop, as the application's does.
void ElementListOfGnumericWithTheLoopRunning(benchmark::State& state) {
    auto ax = std::make_shared<AtspiSystem>();
    Screenreader reader{ax, Clock::system()};
    test::StandIn gnumeric("gnumeric");
    const qint32 pid = qint32(gnumeric.pid());
    test::settledReading(reader, pid);
    Screenreader::Reading reading;
    for (auto _ : state) {
        QFutureWatcher<Screenreader::Reading> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<Screenreader::Reading>::finished, &loop, &QEventLoop::quit);
        QTimer busy;
        busy.start(5);
        watcher.setFuture(reader.read(pid, 140, 700ms));
        if (!watcher.isFinished())
            loop.exec();
        reading = watcher.result();
    }
    state.counters["nodes"] = reading.nodes;
    state.counters["elements"] = double(reading.list.size());
}
BENCHMARK(ElementListOfGnumericWithTheLoopRunning)->Unit(benchmark::kMillisecond)->Iterations(20);

void ElementListOfMousepad(benchmark::State& state) {
    readRepeatedly(state, editor->reader, editor->pid);
}
BENCHMARK(ElementListOfMousepad)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A calculator of about fifty keys (galculator in its scientific mode): requests per node where
// most nodes are listed buttons.
void ElementListOfCalculator(benchmark::State& state) {
    auto ax = std::make_shared<AtspiSystem>();
    Screenreader reader{ax, Clock::system()};
    test::StandIn galculator("galculator");
    const qint32 pid = qint32(galculator.pid());
    auto shows = [&](const QString& label) {
        for (const Element& e : reader.elements(pid, 140, 5000ms).list)
            if (e.kind == "button" && e.label == label)
                return true;
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && !shows("7"))
        QThread::msleep(100);
    // Its scientific mode, through the View menu.
    QProcess::execute("xdotool", {"search", "--sync", "--pid", QString::number(pid), "--class", "galculator",
                                  "windowactivate", "--sync"});
    QProcess::execute("xdotool", {"key", "--delay", "200", "alt+v", "s"});
    while (timer.elapsed() < 40000 && !shows("sin"))
        QThread::msleep(100);
    printReading("galculator", reader, pid);
    readRepeatedly(state, reader, pid);
}
BENCHMARK(ElementListOfCalculator)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A page in chromium, read once it shows what `ready` waits for; started on first use (each
// repetition of a benchmark calls it again) and ended before the application.
struct Page {
    std::shared_ptr<AtspiSystem> ax = std::make_shared<AtspiSystem>();
    Screenreader reader{ax, Clock::system()};
    QTemporaryDir dir;
    test::StandIn chromium;
    qint32 pid = qint32(chromium.pid());

    Page(const QString& name, const QByteArray& html, const std::function<bool(const Screenreader::Reading&)>& ready)
        : chromium("chromium", test::browserArguments(dir.filePath("profile")) << bench::writePage(dir, name, html)) {
        readUntil(reader, pid, ready);
        printReading(qPrintable(name), reader, pid);
    }
};
std::unique_ptr<Page> formPage, longPage;

// A web form of about fifty elements in chromium.
void ElementListOfWebForm(benchmark::State& state) {
    if (!formPage)
        formPage = std::make_unique<Page>("form.html", bench::webForm(),
                                          [](const Screenreader::Reading& r) { return lists(r, "button", "Cancel"); });
    readRepeatedly(state, formPage->reader, formPage->pid);
}
BENCHMARK(ElementListOfWebForm)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)->Apply(bench::withRange);

// 2,000 links in a scrolled box, scrolled to its middle: the cost follows what is on the screen.
void ElementListOfLongPageInTheMiddle(benchmark::State& state) {
    if (!longPage)
        longPage = std::make_unique<Page>("links.html", bench::longPage(), [](const Screenreader::Reading& r) {
            return lists(r, "text", "Above the list.") && lists(r, "link", "Link 1010");
        });
    readRepeatedly(state, longPage->reader, longPage->pid);
}
BENCHMARK(ElementListOfLongPageInTheMiddle)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)->Apply(bench::withRange);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("TUVELA_DESKTOP") != "1") {
        std::fprintf(stderr, "ax_bench: run it inside scripts/desktop.sh\n");
        return 1;
    }
    Editor started;
    editor = &started;
    printReading("mousepad", started.reader, started.pid);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    longPage.reset();
    formPage.reset();
    return 0;
}
