// How quickly the live talk passes things on, over a real loopback WebSocket to the local fake
// service: from the service sending a message with the model's audio to its first samples being
// handed to the sound output, and from the microphone chunk that makes the owner's voice onset to
// the picture of the screen reaching the service.

#include "Live/FakeGemini.h"
#include "Live/GeminiWire.h"
#include "Live/LiveTalk.h"
#include "Live/PlaybackClock.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tuvela;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

class TimingSound final : public Sound {
public:
    explicit TimingSound(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
    int said = 0;
    Steady::time_point lastSaid;
    void start(double) override {}
    void say(const QByteArray& pcm) override {
        lastSaid = Steady::now();
        ++said;
        clock_.queued(double(pcm.size() / 2) / 24000.0);
    }
    std::optional<int> hush() override { return clock_.hush(); }
    bool playing() const override { return clock_.playing(); }
    void stop() override { clock_.reset(); }
    void capture(const QByteArray& pcm, float level) { onSound(pcm, level); }

private:
    PlaybackClock clock_;
};

struct Rig {
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    FakeGemini server;
    TimingSound* sound = nullptr;
    std::shared_ptr<LiveTalk> talk;

    explicit Rig(bool microphone) {
        server.start();
        auto owned = std::make_unique<TimingSound>(clock);
        sound = owned.get();
        talk = LiveTalk::make(std::make_shared<GeminiWire>(QUrl(server.address())), QStringLiteral("k"),
                              QStringLiteral("Kore"), [](const QStringList&) { return QString(); }, std::move(owned), clock);
        talk->look = []() -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(40000, 'j'); };
        test::run(talk->start(microphone));
    }
    ~Rig() { talk->stop(); }
};

void AudioMessageToOutput(benchmark::State& state) {
    Rig rig(false);
    // 0.1 s of the model's speech, as the service sends it.
    const QString message = QStringLiteral(R"({"serverContent":{"modelTurn":{"parts":[{"inlineData":{"data":"%1"}}]}}})")
                                .arg(QString::fromLatin1(QByteArray(4800, '\x11').toBase64()));
    for (auto _ : state) {
        const int before = rig.sound->said;
        const auto sent = Steady::now();
        rig.server.send(message);
        test::spinUntil([&] { return rig.sound->said > before; });
        state.SetIterationTime(std::chrono::duration<double>(rig.sound->lastSaid - sent).count());
        rig.talk->hush();
    }
}
BENCHMARK(AudioMessageToOutput)->UseManualTime()->Unit(benchmark::kMicrosecond);

void VoiceOnsetToPicture(benchmark::State& state) {
    Rig rig(true);
    int levels = 0;
    rig.talk->onLevel = [&](float) { ++levels; };
    const QByteArray chunk(3200, '\x20');
    for (auto _ : state) {
        const int before = int(rig.server.messages().filter("image/jpeg").size());
        const int heard = levels;
        rig.sound->capture(chunk, 0.5f);
        test::spinUntil([&] { return levels > heard; });
        rig.clock->advance(130ms);
        const auto onset = Steady::now();
        rig.sound->capture(chunk, 0.5f); // this chunk makes the onset
        test::spinUntil([&] { return rig.server.messages().filter("image/jpeg").size() > before; });
        state.SetIterationTime(std::chrono::duration<double>(Steady::now() - onset).count());
        // The owner falls silent again.
        rig.clock->advance(1500ms);
        const int quiet = levels;
        rig.sound->capture(QByteArray(3200, '\0'), 0.0f);
        test::spinUntil([&] { return levels > quiet; });
    }
}
BENCHMARK(VoiceOnsetToPicture)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
