// How fast the child-process brains are: writing one turn with a 300 KB JPEG to a child (the line
// alone, and a whole turn answered by the stand-in agent program), and how many answer chunks per
// second each brain passes on. Needs the stand-in agent built (tests/fake_agent).

#include "Assistant/ACPBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "Assistant/CodexBrain.h"
#include "ProcessKit/LineProcess.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <atomic>

using namespace tuvela;

namespace {

QString fakeAgent() {
    QString given = qEnvironmentVariable("TUVELA_FAKE_AGENT");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/fake_agent");
}

QByteArray jpeg() {
    QByteArray bytes(300 * 1024, Qt::Uninitialized);
    quint32 seed = 7;
    for (auto& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    return bytes;
}

std::shared_ptr<JSONBrain> brainOf(int dialect) {
    QMap<QString, QString> environment{{"PATH", "/usr/bin:/bin"}};
    switch (dialect) {
    case 0: return std::make_shared<ClaudeBrain>(Launch{fakeAgent(), {"claude"}, environment, "/tmp"});
    case 1: return std::make_shared<CodexBrain>("m", Effort::low, "s", Launch{fakeAgent(), {"codex"}, environment, "/tmp"});
    default: return std::make_shared<ACPBrain>(Launch{fakeAgent(), {"acp"}, environment, "/tmp"}, "m", "s");
    }
}

const char* nameOf(int dialect) { return dialect == 0 ? "claude" : dialect == 1 ? "codex" : "acp"; }

QCoro::Task<int> readAll(Chunks stream) {
    int chunks = 0;
    for (;;) {
        auto next = stream.next();
        auto chunk = co_await next;
        if (!chunk)
            break;
        ++chunks;
    }
    co_return chunks;
}

void start(Brain& brain) {
    auto task = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> starting = brain.start();
        co_await std::move(starting);
    };
    QCoro::waitFor(task());
}

// One user message line with the picture, written to a child that reads and discards it.
void WriteJpegLine(benchmark::State& state) {
    LineProcess sink(Launch{"/bin/sh", {"-c", "exec cat > /dev/null"}, {{"PATH", "/usr/bin:/bin"}}, "/tmp"});
    sink.start();
    QByteArray picture = jpeg();
    for (auto _ : state) {
        Json message = ClaudeBrain::userMessage(QStringLiteral("What is on the screen?"), picture);
        sink.send(message);
    }
    state.SetBytesProcessed(state.iterations() * qint64(picture.size()));
    sink.stop();
}
BENCHMARK(WriteJpegLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A whole turn with the picture: written, read and parsed by the stand-in, answered in two chunks.
void TurnWithJpeg(benchmark::State& state) {
    auto brain = brainOf(int(state.range(0)));
    start(*brain);
    QByteArray picture = jpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(readAll(brain->turn(QStringLiteral("look"), picture))));
    state.SetLabel(nameOf(int(state.range(0))));
    brain->stop();
}
BENCHMARK(TurnWithJpeg)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// An answer of 20,000 one-letter chunks, each its own line from the child.
void AnswerChunks(benchmark::State& state) {
    auto brain = brainOf(int(state.range(0)));
    start(*brain);
    std::int64_t chunks = 0;
    for (auto _ : state)
        chunks += QCoro::waitFor(readAll(brain->turn(QStringLiteral("burst:20000"), std::nullopt)));
    state.counters["chunks/s"] = benchmark::Counter(double(chunks), benchmark::Counter::kIsRate);
    state.SetLabel(nameOf(int(state.range(0))));
    brain->stop();
}
BENCHMARK(AnswerChunks)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!QFileInfo(fakeAgent()).isExecutable()) {
        std::fprintf(stderr, "stand-in agent not found at %s (build the fake_agent target)\n", qPrintable(fakeAgent()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
