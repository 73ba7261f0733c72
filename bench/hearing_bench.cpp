// The cost of listening: the voice-activity detector over a continuous stream.
#include "SpeechInput/hearing/PhraseCutter.h"
#include "SpeechInput/hearing/SileroDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>

namespace {

using namespace tuvela;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Ten seconds of room noise with voiced bursts, so the detector sees both.
Samples stream() {
    Samples out(10 * Audio::rate);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / Audio::rate;
        const bool voiced = std::fmod(t, 2.5) < 1.2;
        const double pitch = 140 + 30 * std::sin(t * 3);
        const double voice = voiced ? 0.3 * std::sin(2 * M_PI * pitch * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 4 * t)) : 0;
        out[i] = float(voice) + noise(random);
    }
    return out;
}

std::shared_ptr<VoiceDetector> detector(benchmark::State& state) {
    try {
        return SileroDetector::shared();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// Real-time factor: seconds of processing per second of audio (process CPU and wall clock), with
// the speech probability (argument 1) and without (0).
void DetectorRealTimeFactor(benchmark::State& state) {
    auto vad = detector(state);
    if (!vad)
        return;
    const Samples audio = stream();
    auto voice = vad->open(Segmentation{}, state.range(0) ? Probability::wanted : Probability::unwanted);
    double audioSeconds = 0;
    const double cpu0 = cpuSeconds();
    const double wall0 = wallSeconds();
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + 4096 > audio.size())
            at = 0;
        const Samples chunk(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + 4096));
        benchmark::DoNotOptimize(voice->process(chunk));
        at += 4096;
        audioSeconds += 4096.0 / Audio::rate;
    }
    state.counters["rtf_cpu"] = (cpuSeconds() - cpu0) / audioSeconds;
    state.counters["rtf_wall"] = (wallSeconds() - wall0) / audioSeconds;
}
BENCHMARK(DetectorRealTimeFactor)->ArgName("probability")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Listening as the microphone feeds it (batches of 2,048 samples): the share of one core it
// keeps busy while the owner talks with pauses, with partial phrases (argument 1, as for a live
// recogniser) and with finished phrases only (0).
void ListeningCpuShare(benchmark::State& state) {
    auto vad = detector(state);
    if (!vad)
        return;
    const Samples audio = stream();
    int phrases = 0;
    PhraseCutter::Callbacks callbacks{[] {}, nullptr, [&](const Samples&) { ++phrases; }, [](float) {}};
    if (state.range(0))
        callbacks.onPartial = [](const Samples&, bool) {};
    PhraseCutter cutter(*vad, Segmentation{}, callbacks);
    double audioSeconds = 0;
    const double cpu0 = cpuSeconds();
    for (auto _ : state) {
        for (std::size_t at = 0; at + 2048 <= audio.size(); at += 2048)
            cutter.take(Samples(audio.begin() + std::ptrdiff_t(at), audio.begin() + std::ptrdiff_t(at + 2048)));
        audioSeconds += double(audio.size() / 2048 * 2048) / Audio::rate;
    }
    state.counters["core_share"] = (cpuSeconds() - cpu0) / audioSeconds;
    state.counters["phrases_per_10s"] = double(phrases) / (audioSeconds / 10);
}
BENCHMARK(ListeningCpuShare)->ArgName("partials")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
