// Time from `say` to the first samples handed to the audio device, for the system voice, on one
// output and one voice for the whole run, as the program has them; and, as the counter heard_ms,
// to the first sound the device plays (heard on the null sink's monitor, so it carries that
// capture's own short delay). Each repetition is one answer; the median and the worst are what
// count. Run it inside the test desktop (scripts/desktop.sh) so that there is an output device.
#include "Kernel/Clock.h"
#include "SpeechInput/speaking/Speakers.h"
#include "SpeechInput/speaking/Voice.h"
#include "support/Tasks.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace tuvela;

using Time = std::chrono::steady_clock::time_point;

// What the output device plays, through a virtual source over the null sink's monitor (Qt lists
// no monitor as an input).
class Ear {
public:
    Ear() {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-virtual-source", "source_name=ear", "master=null.monitor"});
        pactl.waitForFinished(10000);
        module_ = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (device.id() == "ear") {
                QAudioFormat format;
                format.setSampleRate(24000);
                format.setChannelCount(1);
                format.setSampleFormat(QAudioFormat::Int16);
                source_ = std::make_unique<QAudioSource>(device, format);
                source_->setBufferSize(24000 * 2 / 100);
                in_ = source_->start();
                QObject::connect(in_, &QIODevice::readyRead, in_, [this] { hear(); });
            }
    }
    ~Ear() {
        source_.reset();
        if (!module_.isEmpty())
            QProcess::execute("pactl", {"unload-module", module_});
    }
    bool works() const { return in_ != nullptr; }
    // From now on, the first sound that is played counts.
    void listen() {
        if (in_)
            in_->readAll();
        heard = std::nullopt;
        listening_ = true;
    }
    std::optional<Time> heard;

private:
    void hear() {
        const QByteArray pcm = in_->readAll();
        if (!listening_ || heard)
            return;
        const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            if (std::abs(samples[i]) > 300) {
                heard = std::chrono::steady_clock::now();
                listening_ = false;
                return;
            }
    }

    QString module_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* in_ = nullptr;
    bool listening_ = false;
};

struct Mouth {
    std::shared_ptr<SoundOut> out = std::make_shared<SoundOut>();
    Voice voice{std::make_shared<Espeak>(out), std::make_shared<WavOut>(out),
                [](QString, VoiceChoice, Cancel) -> QCoro::Task<QByteArray> { co_return QByteArray(); },
                Clock::system()};
    Ear ear;
    bool handed = false;
    Time start;

    Mouth() {
        out->onFirstSamples = [this] { handed = true; };
    }

    // Seconds from `say` to the first samples at the device.
    double say(const QString& text) {
        handed = false;
        ear.listen();
        start = std::chrono::steady_clock::now();
        voice.say(text, {VoiceKind::system, "", "uk", "", ""});
        test::spinUntil([&] { return handed; }, 20000);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Milliseconds from the last `say` to its first sound played, waited for.
    double heard() {
        test::spinUntil([&] { return ear.heard.has_value() || !ear.works(); }, 5000);
        return ear.heard ? std::chrono::duration<double, std::milli>(*ear.heard - start).count() : -1;
    }

    void pause(int ms) {
        test::spinUntil([] { return false; }, ms);
    }
};

// Made on first use and ended before the application, whose event loop its output uses.
std::unique_ptr<Mouth> one;
Mouth& mouth() {
    if (!one)
        one = std::make_unique<Mouth>();
    return *one;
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
        state.counters["heard_ms"] = m.heard();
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
        state.counters["heard_ms"] = m.heard();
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
        state.counters["heard_ms"] = m.heard();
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
    one.reset();
    return 0;
}
