// From the end of a spoken phrase, played through the test desktop's sound server, to the phrase
// handed on by the listener (where the recogniser takes it). Run it inside scripts/desktop.sh; the
// figure includes the end-of-phrase silence (0.7 s).
#include "SpeechInput/hearing/Ears.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>

namespace {

using namespace tuvela;
using Steady = std::chrono::steady_clock;

constexpr double after = 2.0; // seconds of silence played after the phrase

// espeak-ng's phrase as a WAV file with a second of silence before and `after` seconds after.
QByteArray phraseFile() {
    QProcess espeak;
    espeak.start("espeak-ng", {"-v", "uk", "--stdout", "Доброго ранку, увімкни, будь ласка, світло на кухні"});
    espeak.waitForFinished(20000);
    QByteArray wav = espeak.readAllStandardOutput();
    const qsizetype data = wav.indexOf("data");
    if (data < 0)
        return {};
    const int rate = 22050;
    // The phrase ends at its last audible sample: espeak-ng pads it with quiet.
    QByteArray voice = wav.mid(data + 8);
    qsizetype last = voice.size() / 2;
    while (last > 0 && std::abs(int(reinterpret_cast<const qint16*>(voice.constData())[last - 1])) < 300)
        --last;
    voice.truncate(last * 2);
    QByteArray pcm(rate * 2, '\0');
    pcm += voice;
    pcm += QByteArray(int(after * rate) * 2, '\0');
    QByteArray out = wav.left(data + 4);
    const quint32 size = quint32(pcm.size());
    out += QByteArray(reinterpret_cast<const char*>(&size), 4);
    out += pcm;
    return out;
}

void PhraseEndToRecogniser(benchmark::State& state) {
    try {
        SileroDetector::shared();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("phrase.wav");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(phraseFile());
    }
    // Qt lists no monitor sources as inputs: the desktop's monitor gets a plain source of its own.
    QProcess::execute("pactl", {"load-module", "module-remap-source", "source_name=bench_mic", "master=null.monitor"});
    QProcess::execute("pactl", {"set-default-source", "bench_mic"});
    Ears ears;
    std::atomic<std::int64_t> handed{0};
    ears.onPhrase = [&](const Samples&) { handed = Steady::now().time_since_epoch().count(); };
    test::run(ears.start(true));
    test::spinUntil([] { return false; }, 500);
    for (auto _ : state) {
        handed = 0;
        QProcess player;
        player.start("paplay", {file});
        player.waitForStarted(5000);
        // paplay ends once all of it has been played.
        test::spinUntil([&] { return player.state() == QProcess::NotRunning; }, 30000);
        const auto played = Steady::now();
        test::spinUntil([&] { return handed != 0; }, 3000);
        if (handed == 0) {
            state.SkipWithError("no phrase was heard");
            break;
        }
        const auto end = played - std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(after));
        const auto got = Steady::time_point(Steady::duration(handed.load()));
        state.SetIterationTime(std::chrono::duration<double>(got - end).count());
    }
    ears.stop();
    QProcess::execute("pactl", {"set-default-source", "null.monitor"});
    QProcess::execute("pactl", {"unload-module", "module-remap-source"});
}
BENCHMARK(PhraseEndToRecogniser)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("TUVELA_DESKTOP") != "1") {
        std::fprintf(stderr, "phrase_bench: run it inside scripts/desktop.sh\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
