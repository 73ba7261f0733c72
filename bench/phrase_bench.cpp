// From the end of a spoken phrase, played through the test desktop's sound server, to the phrase
// handed on by the listener (where the recogniser takes it). Run it inside scripts/desktop.sh; the
// figure includes the end-of-phrase silence (0.7 s). Printed with min/median/max of where the time
// beyond the silence goes, timed on the microphone's own samples: the chunk grid (the phrase ends
// with the 4,096-sample chunk in which the detector tells the end), the wait for the microphone's
// piece that completes that chunk, the detection (the hearing thread's queue and the detector),
// and the hand-over to the main thread.
#include "SpeechInput/hearing/Ears.h"
#include "Kernel/Wake.h"
#include "SpeechInput/hearing/SileroDetector.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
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

using Clock = Steady::time_point;

// What the microphone handed over: every sample, and when each piece came.
struct Heard {
    std::mutex lock;
    Samples samples;
    std::vector<std::pair<std::size_t, Clock>> pieces; // the count of samples after the piece, when it came

    // When sample `at` came over, and the end of the piece that brought it.
    std::pair<Clock, std::size_t> came(std::size_t at) {
        for (const auto& [end, when] : pieces)
            if (end > at)
                return {when, end};
        return {Clock{}, 0};
    }
};

class TimedMicrophone final : public Microphone {
public:
    TimedMicrophone(std::unique_ptr<Microphone> inner, Heard& heard) : inner_(std::move(inner)), heard_(heard) {}
    void open(std::function<void(Samples)> sink) override {
        inner_->open([this, sink = std::move(sink)](Samples piece) {
            {
                std::lock_guard guard(heard_.lock);
                heard_.samples.insert(heard_.samples.end(), piece.begin(), piece.end());
                heard_.pieces.emplace_back(heard_.samples.size(), Steady::now());
            }
            sink(std::move(piece));
        });
    }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<Microphone> inner_;
    Heard& heard_;
};

// The chunk in which the detector told each speech end, and when it told it.
struct Ends {
    std::mutex lock;
    std::vector<std::pair<std::size_t, Clock>> told; // the chunk's end, counted in samples
};

class TimedDetector final : public VoiceDetector {
public:
    TimedDetector(std::shared_ptr<VoiceDetector> inner, Ends& ends) : inner_(std::move(inner)), ends_(ends) {}
    std::unique_ptr<VoiceStream> open(const Segmentation& segmentation, Probability probability) override {
        struct Stream final : VoiceStream {
            std::unique_ptr<VoiceStream> inner;
            Ends& ends;
            std::size_t seen = 0;
            Stream(std::unique_ptr<VoiceStream> i, Ends& e) : inner(std::move(i)), ends(e) {}
            VoiceResult process(const Samples& chunk) override {
                const VoiceResult result = inner->process(chunk);
                seen += chunk.size();
                if (result.event == VoiceEvent::speechEnd) {
                    std::lock_guard guard(ends.lock);
                    ends.told.emplace_back(seen, Steady::now());
                }
                return result;
            }
            void reset() override { inner->reset(); }
        };
        return std::make_unique<Stream>(inner_->open(segmentation, probability), ends_);
    }

private:
    std::shared_ptr<VoiceDetector> inner_;
    Ends& ends_;
};

struct Spread {
    const char* what;
    std::vector<double> ms;
    void print() {
        if (ms.empty())
            return;
        std::sort(ms.begin(), ms.end());
        std::fprintf(stderr, "  %-38s min %6.1f  median %6.1f  max %6.1f ms\n", what, ms.front(), ms[ms.size() / 2],
                     ms.back());
    }
};

double msBetween(Clock from, Clock to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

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
    // With partial phrases (1), as for a live recogniser, or finished phrases only (0).
    ears.partials = state.range(0) != 0;
    Heard heard;
    Ends ends;
    ears.makeMicrophone = [&heard] { return std::make_unique<TimedMicrophone>(systemMicrophone(), heard); };
    auto timed = std::make_shared<TimedDetector>(SileroDetector::shared(), ends);
    ears.makeDetector = [timed] { return timed; };
    std::atomic<std::int64_t> handed{0};
    // What one more hop to the main thread would add (the controller made one before).
    std::atomic<std::int64_t> hopped{0};
    ears.onPhrase = [&](const Samples&) {
        handed = Steady::now().time_since_epoch().count();
        onMain([&] { hopped = Steady::now().time_since_epoch().count(); });
    };
    Spread hop{"one more main-thread hop"},  grid{"to the end of the chunk that ends it"}, pieces{"the microphone's piece"},
        detection{"detection (queue and detector)"}, handOver{"hand-over to the main thread"},
        ours{"ours (piece, detection, hand-over)"}, beyond{"all beyond the silence"};
    test::run(ears.start(true));
    test::spinUntil([] { return false; }, 500);
    // Where the detector would tell the end with no chunk grid: the same samples replayed in its
    // own 512-sample windows.
    Segmentation segmentation;
    segmentation.minSilence = ears.silence;
    const auto ownEnd = [&](std::size_t from, std::size_t to) -> std::size_t {
        auto stream = SileroDetector::shared()->open(segmentation, Probability::unwanted);
        for (std::size_t at = from; at + 512 <= to; at += 512)
            if (stream->process(Samples(heard.samples.begin() + std::ptrdiff_t(at),
                                        heard.samples.begin() + std::ptrdiff_t(at + 512)))
                    .event == VoiceEvent::speechEnd)
                return at + 512;
        return 0;
    };
    Spread own{"the detector's own end (512 windows)"}, rest{"the rest of its 4,096 chunk"};
    for (auto _ : state) {
        std::size_t from = 0;
        {
            std::lock_guard guard(heard.lock);
            from = heard.samples.size();
        }
        handed = 0;
        hopped = 0;
        QProcess player;
        player.start("paplay", {file});
        player.waitForStarted(5000);
        // paplay ends once all of it has been played.
        test::spinUntil([&] { return player.state() == QProcess::NotRunning; }, 30000);
        const auto played = Steady::now();
        test::spinUntil([&] { return handed != 0 && hopped != 0; }, 3000);
        if (handed == 0) {
            state.SkipWithError("no phrase was heard");
            break;
        }
        const auto end = played - std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(after));
        const auto got = Steady::time_point(Steady::duration(handed.load()));
        state.SetIterationTime(std::chrono::duration<double>(got - end).count());
        // Timed on the microphone's samples: the phrase's last loud sample before the chunk that
        // ended it, the silence after it, and when each came over.
        std::lock_guard heardGuard(heard.lock);
        std::lock_guard endsGuard(ends.lock);
        if (ends.told.empty())
            continue;
        const auto [chunkEnd, told] = ends.told.back();
        ends.told.clear();
        std::size_t last = std::min(chunkEnd, heard.samples.size());
        while (last > 0 && std::abs(heard.samples[last - 1]) < 300.0f / 32768)
            --last;
        const std::size_t silenceEnd = last + std::size_t(ears.silence * Audio::rate);
        const auto [silenceCame, silencePiece] = heard.came(silenceEnd);
        const auto [chunkCame, chunkPiece] = heard.came(chunkEnd - 1);
        if (silencePiece == 0 || chunkPiece == 0 || chunkEnd < silenceEnd)
            continue;
        const auto sampleTime = [](std::size_t count) {
            return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(double(count) / Audio::rate));
        };
        // When the silence's last sample was in the air: the piece came when its last sample was.
        const Clock silenceOver = silenceCame - sampleTime(silencePiece - silenceEnd);
        grid.ms.push_back(double(chunkEnd - silenceEnd) * 1000.0 / Audio::rate);
        pieces.ms.push_back(double(chunkPiece - chunkEnd) * 1000.0 / Audio::rate);
        detection.ms.push_back(msBetween(chunkCame, told));
        handOver.ms.push_back(msBetween(told, got));
        ours.ms.push_back(pieces.ms.back() + detection.ms.back() + handOver.ms.back());
        beyond.ms.push_back(msBetween(silenceOver, got));
        hop.ms.push_back(msBetween(got, Steady::time_point(Steady::duration(hopped.load()))));
        if (const std::size_t alone = ownEnd(from, chunkEnd); alone >= silenceEnd && alone <= chunkEnd) {
            own.ms.push_back(double(alone - silenceEnd) * 1000.0 / Audio::rate);
            rest.ms.push_back(double(chunkEnd - alone) * 1000.0 / Audio::rate);
        }
    }
    std::fprintf(stderr, "From the end of the phrase's silence (%.1f s) to the phrase on the main thread, %zu phrases:\n",
                 ears.silence, beyond.ms.size());
    for (Spread* spread : {&grid, &own, &rest, &pieces, &detection, &handOver, &ours, &beyond, &hop})
        spread->print();
    ears.stop();
    QProcess::execute("pactl", {"set-default-source", "null.monitor"});
    QProcess::execute("pactl", {"unload-module", "module-remap-source"});
}
BENCHMARK(PhraseEndToRecogniser)
    ->ArgName("partials")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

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
