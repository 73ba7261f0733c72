// Time from `say` to the first samples handed to the audio output, for the system voice. Run it
// inside the test desktop (scripts/desktop.sh) so that there is an output device.
#include "Kernel/Clock.h"
#include "SpeechInput/speaking/Speakers.h"
#include "SpeechInput/speaking/Voice.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tuvela;

void FirstSample(benchmark::State& state, QString text) {
    auto out = std::make_shared<SoundOut>();
    Voice voice(std::make_shared<Espeak>(out), std::make_shared<WavOut>(out),
                [](QString, VoiceChoice, Cancel) -> QCoro::Task<QByteArray> { co_return QByteArray(); },
                Clock::system());
    bool handed = false;
    out->onFirstSamples = [&] { handed = true; };
    for (auto _ : state) {
        handed = false;
        const auto start = std::chrono::steady_clock::now();
        voice.say(text, {VoiceKind::system, "", "uk", "", ""});
        test::spinUntil([&] { return handed; }, 20000);
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        voice.stop();
        // Past the output's flush of the stopped text, as between two answers.
        test::spinUntil([] { return false; }, 400);
    }
}

const QString shortAnswer = QStringLiteral("Готово, відкрив.");
const QString longAnswer = QStringLiteral(
    "Я знайшов три листи від Олени за цей тиждень. Перший про зустріч у вівторок, другий з рахунком за "
    "квітень, а третій з питанням, чи можна перенести дзвінок на п'ятницю. Відповісти на останній зараз, "
    "чи спершу відкрити рахунок? Можу також нагадати про зустріч завтра зранку.");

BENCHMARK_CAPTURE(FirstSample, short_answer, shortAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(FirstSample, long_answer, longAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
