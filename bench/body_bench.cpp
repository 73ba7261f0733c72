// Full observations (front program, elements, capture, state text) of a text editor, of a
// calculator of about fifty keys, of a web form of about fifty elements and of a long web page
// scrolled to its middle, and one `type` of a sentence into the editor, into a GTK entry and into
// a browser page's field (each by its element number), through the body on the test desktop:
//   bash scripts/desktop.sh build/bench/body_bench
#include "DbusRequests.h"
#include "WebPages.h"
#include "MacKit/desktop/Desktop.h"

#include "Hands/Mac.h"
#include "MacKit/Platform.h"
#include "MacKit/linux/AtspiSystem.h"
#include "support/Tasks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tuvela;

namespace {

struct Body {
    Platform platform = Platform::linux();
    std::shared_ptr<Mac> mac;

    Body() {
        if (!platform.unavailable.isEmpty())
            return;
        auto clock = Clock::system();
        mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(),
                                    Programs::desktop(platform.windows, clock), clock, MacTiming{}, QStringList());
    }
};

// Made on first use and ended before the application, whose clipboard it uses.
std::unique_ptr<Body> one;
Body& body() {
    if (!one)
        one = std::make_unique<Body>();
    return *one;
}

// A program started for the benchmarks, brought to the front and waited for until its
// observation shows `ready`.
class Program {
public:
    Program(const QString& program, const QStringList& arguments, const QString& ready) {
        process_.start(program, arguments);
        process_.waitForStarted(5000);
        waitFor(ready);
    }
    // Keys for the program (xdotool standing in for the owner), then the wait for `ready`.
    void keys(const QStringList& combinations, const QString& ready) {
        toFront();
        QProcess::execute("xdotool", QStringList{"key", "--delay", "200"} + combinations);
        waitFor(ready);
    }
    void waitFor(const QString& ready) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            for (const auto& w : body().platform.windows->windows())
                if (w.pid == process_.processId())
                    body().platform.windows->activate(w.id);
            if (test::run(body().mac->observe(false)).state.contains(ready))
                return;
            test::spinUntil([] { return false; }, 200);
        }
        std::fprintf(stderr, "the program did not show %s:\n%s\n", qPrintable(ready),
                     qPrintable(test::run(body().mac->observe(false)).state));
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    void toFront() {
        for (const auto& w : body().platform.windows->windows())
            if (w.pid == process_.processId())
                body().platform.windows->activate(w.id);
        test::spinUntil([] { return false; }, 300);
    }

private:
    QProcess process_;
};

// Started on first use, ended before the application.
std::unique_ptr<Program> editorProgram, calculatorProgram, entryProgram, browserProgram, formProgram, longPageProgram;
Program& editor() {
    if (!editorProgram)
        editorProgram = std::make_unique<Program>("mousepad", QStringList{"--disable-server"}, " focused");
    return *editorProgram;
}
Program& calculator() {
    if (!calculatorProgram) {
        calculatorProgram = std::make_unique<Program>("galculator", QStringList(), "button \"7\"");
        // Its scientific mode, through the View menu: about fifty keys.
        calculatorProgram->keys({"alt+v", "s"}, "button \"sin\"");
    }
    return *calculatorProgram;
}

Program& entry() {
    if (!entryProgram)
        entryProgram = std::make_unique<Program>("/usr/bin/python3", QStringList{TUVELA_GTK_WINDOW, "3", "Entry"},
                                                 "field \"Name:\"");
    return *entryProgram;
}
// A fresh profile and a local page with one field.
QTemporaryDir browserFolder;
Program& browser() {
    if (!browserProgram) {
        QFile file(browserFolder.filePath("note.html"));
        if (file.open(QIODevice::WriteOnly))
            file.write(R"(<!doctype html><meta charset="utf-8"><title>Note</title>
<label>Message <input size="60"></label>)");
        file.close();
        QStringList arguments = test::browserArguments(browserFolder.filePath("profile"));
        arguments << QUrl::fromLocalFile(file.fileName()).toString();
        browserProgram = std::make_unique<Program>("chromium", arguments, "field \"Message\"");
    }
    return *browserProgram;
}
// Chromium showing a page of its own, with a fresh profile, once the observation shows `ready`.
QTemporaryDir pagesFolder;
std::unique_ptr<Program> showing(const QString& name, const QByteArray& html, const QString& ready) {
    QStringList arguments = test::browserArguments(pagesFolder.filePath(name + "-profile"));
    arguments << bench::writePage(pagesFolder, name, html);
    return std::make_unique<Program>("chromium", arguments, ready);
}
Program& form() {
    if (!formProgram)
        formProgram = showing("form.html", bench::webForm(), "button \"Cancel\"");
    return *formProgram;
}
Program& longPage() {
    if (!longPageProgram)
        longPageProgram = showing("links.html", bench::longPage(), "link \"Link 1010\"");
    return *longPageProgram;
}

// The last observation's screenshot is kept beside the build (pictures/), to be judged by eye.
// The program is made only once the body is known to be here.
void observe(benchmark::State& state, Program& (*make)(), const QString& name) {
    if (!body().mac) {
        state.SkipWithError(body().platform.unavailable.toStdString().c_str());
        return;
    }
    make().toFront();
    Observation seen;
    long requests = 0;
    for (auto _ : state) {
        const long before = dbusRequests::total();
        seen = test::run(body().mac->observe(false));
        requests = dbusRequests::total() - before;
        benchmark::DoNotOptimize(seen);
    }
    state.counters["elements"] = double(seen.state.count(QRegularExpression("\\n\\d+ ")));
    state.counters["requests"] = double(requests);
    if (seen.jpeg) {
        QDir().mkpath(TUVELA_PICTURES);
        QImage::fromData(*seen.jpeg, "JPEG").save(QStringLiteral(TUVELA_PICTURES "/observe-%1.png").arg(name));
    }
}

void BM_ObserveEditor(benchmark::State& state) {
    observe(state, editor, "editor");
}
BENCHMARK(BM_ObserveEditor)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

const QString sentence = QStringLiteral("Зустріч перенесли на п'ятницю, о десятій. ");

// `type` of the sentence, into the field listed as `line` when there is one; the field must hold
// it after every run.
void typeInto(benchmark::State& state, Program& program, const QString& line) {
    if (!body().mac) {
        state.SkipWithError(body().platform.unavailable.toStdString().c_str());
        return;
    }
    program.toFront();
    const QString seen = test::run(body().mac->observe(false)).state;
    std::optional<std::int64_t> field;
    if (!line.isEmpty()) {
        const auto match = QRegularExpression("\\n(\\d+) " + QRegularExpression::escape(line)).match(seen);
        if (!match.hasMatch()) {
            state.SkipWithError(qPrintable("no " + line + " in\n" + seen));
            return;
        }
        field = match.captured(1).toLongLong();
    }
    QString result;
    int intact = 0, runs = 0;
    for (auto _ : state) {
        result = test::run(body().mac->perform(Command::Type{sentence, field}));
        ++runs;
        intact += result == QStringLiteral("ok, the text is in the field");
        benchmark::DoNotOptimize(result);
    }
    state.counters["intact"] = double(intact) / runs;
    if (result != QStringLiteral("ok, the text is in the field")) {
        std::fprintf(stderr, "%s\n", qPrintable(test::run(body().mac->observe(false)).state));
        state.SkipWithError(qPrintable(result));
    }
}

void BM_TypeASentence(benchmark::State& state) {
    typeInto(state, editor(), QString());
}
// A fixed count, so that the field grows by the same seventy sentences whatever each one costs.
BENCHMARK(BM_TypeASentence)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_TypeIntoAGtkEntry(benchmark::State& state) {
    typeInto(state, entry(), QStringLiteral("field \"Name:\""));
}
BENCHMARK(BM_TypeIntoAGtkEntry)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_TypeIntoABrowserField(benchmark::State& state) {
    typeInto(state, browser(), QStringLiteral("field \"Message\""));
}
BENCHMARK(BM_TypeIntoABrowserField)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_ObserveCalculator(benchmark::State& state) {
    observe(state, calculator, "calculator");
}
BENCHMARK(BM_ObserveCalculator)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_ObserveWebForm(benchmark::State& state) {
    observe(state, form, "web-form");
}
BENCHMARK(BM_ObserveWebForm)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->Apply(bench::withRange);

void BM_ObserveLongPageInTheMiddle(benchmark::State& state) {
    observe(state, longPage, "long-page");
}
BENCHMARK(BM_ObserveLongPageInTheMiddle)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->Apply(bench::withRange);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    calculatorProgram.reset();
    editorProgram.reset();
    entryProgram.reset();
    browserProgram.reset();
    formProgram.reset();
    longPageProgram.reset();
    one.reset();
    return 0;
}
