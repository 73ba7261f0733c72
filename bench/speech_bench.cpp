// Time from `say` to the first samples handed to the audio device, for the system voice, on one
// output and one voice for the whole run, as the program has them. Each repetition is one answer;
// the median and the worst are what count. Run it inside the test desktop (scripts/desktop.sh)
// so that there is an output device.
#include "Kernel/Clock.h"
#include "SpeechInput/speaking/Speakers.h"
#include "SpeechInput/speaking/Voice.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace tuvela;

struct Mouth {
    std::shared_ptr<SoundOut> out = std::make_shared<SoundOut>();
    Voice voice{std::make_shared<Espeak>(out), std::make_shared<WavOut>(out),
                [](QString, VoiceChoice, Cancel) -> QCoro::Task<QByteArray> { co_return QByteArray(); },
                Clock::system()};
    bool handed = false;

    Mouth() {
        out->onFirstSamples = [this] { handed = true; };
    }

    // Seconds from `say` to the first samples at the device.
    double say(const QString& text) {
        handed = false;
        const auto start = std::chrono::steady_clock::now();
        voice.say(text, {VoiceKind::system, "", "uk", "", ""});
        test::spinUntil([&] { return handed; }, 20000);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void pause(int ms) {
        test::spinUntil([] { return false; }, ms);
    }
};

Mouth& mouth() {
    static Mouth one;
    return one;
}

const QString shortAnswer = QStringLiteral("Готово, відкрив.");
const QString longAnswer = QStringLiteral(
    "Я знайшов три листи від Олени за цей тиждень. Перший про зустріч у вівторок, другий з рахунком за "
    "квітень, а третій з питанням, чи можна перенести дзвінок на п'ятницю. Відповісти на останній зараз, "
    "чи спершу відкрити рахунок? Можу також нагадати про зустріч завтра зранку.");

// An answer after a quiet while: the one before was stopped long enough ago.
void FirstSample(benchmark::State& state, QString text) {
    Mouth& m = mouth();
    for (auto _ : state) {
        state.SetIterationTime(m.say(text));
        m.voice.stop();
        m.pause(1000);
    }
}

// An answer stopped as soon as it sounds, and the next one said at once (the owner interrupts,
// the settings window tries another voice).
void StopThenSay(benchmark::State& state) {
    Mouth& m = mouth();
    for (auto _ : state) {
        m.say(longAnswer);
        m.pause(300);
        m.voice.stop();
        state.SetIterationTime(m.say(shortAnswer));
        m.voice.stop();
        m.pause(1000);
    }
}

// One answer heard to its end, then the next.
void AfterAnAnswer(benchmark::State& state) {
    Mouth& m = mouth();
    for (auto _ : state) {
        m.say(shortAnswer);
        test::spinUntil([&] { return !m.voice.isSpeaking(); }, 20000);
        state.SetIterationTime(m.say(shortAnswer));
        m.voice.stop();
        m.pause(1000);
    }
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// One answer per repetition, so that the median and the worst are over answers.
template <typename B>
void shape(B* b) {
    b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15)
        ->ComputeStatistics("max", worst)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    shape(benchmark::RegisterBenchmark("FirstSample/short_answer", FirstSample, shortAnswer));
    shape(benchmark::RegisterBenchmark("FirstSample/long_answer", FirstSample, longAnswer));
    shape(benchmark::RegisterBenchmark("FirstSample/stop_then_say", StopThenSay));
    shape(benchmark::RegisterBenchmark("FirstSample/after_an_answer", AfterAnAnswer));
    benchmark::Initialize(&argc, argv);
    // The device is opened once, before anything is measured, as at the program's start.
    mouth().say(shortAnswer);
    mouth().voice.stop();
    mouth().pause(1000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
