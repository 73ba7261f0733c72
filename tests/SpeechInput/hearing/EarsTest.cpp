#include "ScriptedDetector.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"
#include "SpeechInput/hearing/Ears.h"
#include "SpeechInput/SpeechError.h"

#include "Kernel/TuvelaError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <mutex>

namespace tuvela {
namespace {

using test::ScriptedDetector;

// Every Ears in a process shares one detector, so the tests share one scripted detector too.
ScriptedDetector& detector() {
    static auto shared = std::make_shared<ScriptedDetector>();
    return *shared;
}

struct Listener {
    explicit Listener(std::shared_ptr<Clock> clock = Clock::system()) : ears(std::move(clock)) {
        static auto shared = std::shared_ptr<ScriptedDetector>(&detector(), [](ScriptedDetector*) {});
        ears.makeDetector = [] { return std::static_pointer_cast<VoiceDetector>(shared); };
        ears.onSpeechStart = [this] {
            ++starts;
            seen();
        };
        ears.onPhrase = [this](const Samples& s) {
            std::lock_guard guard(lock);
            phrases.push_back(s.size());
            seen();
        };
        ears.onLevel = [this](float) {
            ++levels;
            seen();
        };
        ears.onPartial = [this](const Samples&, bool) { seen(); };
    }
    // Counts the callbacks that came on another thread than the main one.
    void seen() {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offMain;
    }
    Ears ears;
    std::atomic<int> starts{0};
    std::atomic<int> levels{0};
    std::atomic<int> offMain{0};
    std::mutex lock;
    std::vector<std::size_t> phrases;
    Microphone* microphone = nullptr;
};

TEST(Ears, HearsOnlyWhileListeningAndNothingWhileDeaf) {
    Listener l;
    l.ears.hear(Samples(4096)); // before start: dropped
    test::run(l.ears.start(false));
    EXPECT_TRUE(l.ears.listening());
    const int before = detector().calls();
    detector().script({{VoiceEvent::speechStart, 1}, {VoiceEvent::none, 1}, {VoiceEvent::speechEnd, 1}});
    l.ears.hear(Samples(3 * 4096, 0.1f));
    ASSERT_TRUE(test::spinUntil([&] {
        std::lock_guard guard(l.lock);
        return !l.phrases.empty();
    }));
    EXPECT_EQ(detector().calls() - before, 3);
    EXPECT_EQ(l.starts, 1);
    {
        std::lock_guard guard(l.lock);
        EXPECT_EQ(l.phrases, (std::vector<std::size_t>{3 * 4096}));
    }
    l.ears.setDeaf(true);
    const int resets = detector().resets();
    l.ears.hear(Samples(4 * 4096, 0.1f));
    // The loop threw the batch away, starting the detection afresh.
    ASSERT_TRUE(test::spinUntil([&] { return detector().resets() > resets; }));
    EXPECT_EQ(l.levels, 3);
    l.ears.setDeaf(false);
    l.ears.hear(Samples(4096, 0.0f));
    ASSERT_TRUE(test::spinUntil([&] { return l.levels == 4; }));
    l.ears.stop();
    EXPECT_FALSE(l.ears.listening());
    l.ears.hear(Samples(4096)); // after stop: dropped
    EXPECT_EQ(l.levels, 4);
    // Every callback came on the main thread.
    EXPECT_EQ(l.offMain, 0);
}

TEST(Ears, RehearsalPacesAndACancelledOneStillEnds) {
    auto clock = std::make_shared<test::ManualClock>();
    Listener l(clock);
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        co_await l.ears.rehearse(Samples(16000, 0.0f));
        done = true;
    };
    auto rehearsal = body();
    for (int i = 0; i < 10 && !done; ++i) {
        ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1 || done; }));
        clock->advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(l.levels, 3); // 16,000 samples: three chunks, the last 3,712 are not processed

    Cancel cancel;
    bool cancelled = false;
    auto cancelledBody = [&]() -> QCoro::Task<void> {
        try {
            co_await l.ears.rehearse(Samples(160000, 0.0f), cancel);
        } catch (const Cancelled&) {
            cancelled = true;
        }
    };
    auto stopped = cancelledBody();
    ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1; }));
    cancel.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return cancelled; }));
}


// A capture device that delivers only what the test sends, and fails to open when told.
struct FakeMicrophone final : Microphone {
    struct Log {
        int opens = 0;
        int closes = 0;
        bool failing = false;
        std::function<void(Samples)> sink;
        std::function<void()> asked = [] {};   // while the permission is asked
        std::function<void()> opening = [] {}; // while the device opens
    };
    explicit FakeMicrophone(std::shared_ptr<Log> log) : log(std::move(log)) {}
    bool permitted() override {
        log->asked();
        return true;
    }
    void open(std::function<void(Samples)> sink) override {
        ++log->opens;
        log->opening();
        if (log->failing)
            throw SpeechError(SpeechError::Code::noMicrophone);
        log->sink = std::move(sink);
    }
    void close() override {
        ++log->closes;
        log->sink = {};
    }
    std::shared_ptr<Log> log;
};

TEST(Ears, ASilentMicrophoneIsReopenedAndEachFailedTryTold) {
    auto clock = std::make_shared<test::ManualClock>();
    Listener l(clock);
    auto log = std::make_shared<FakeMicrophone::Log>();
    l.ears.makeMicrophone = [log, &l] {
        auto made = std::make_unique<FakeMicrophone>(log);
        l.microphone = made.get();
        return made;
    };
    QStringList notes, errors;
    l.ears.onNote = [&](const QString& n) { notes << n; };
    l.ears.onError = [&](const QString& e) { errors << e; };
    test::run(l.ears.start(true));
    EXPECT_EQ(log->opens, 1);
    // A second passes once the watch sleeps, and is over once it sleeps again.
    auto second = [&] {
        ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1; }));
        clock->advance(std::chrono::seconds(1));
        ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1; }));
    };
    // Sound keeps it open; three silent seconds reopen it once.
    for (int i = 0; i < 3; ++i) {
        log->sink(Samples(160));
        second();
    }
    EXPECT_EQ(log->opens, 1);
    for (int i = 0; i < 3; ++i)
        second();
    EXPECT_EQ(log->opens, 2);
    EXPECT_EQ(notes, QStringList{"the microphone is opened again: no sound came from it"});
    // A dead device is retried every few seconds, and the owner hears of each failed try.
    log->failing = true;
    const int failedFrom = log->opens;
    for (int i = 0; i < 12; ++i)
        second();
    const int tries = log->opens - failedFrom;
    EXPECT_GE(tries, 3);
    EXPECT_EQ(errors.size(), tries);
    for (const QString& e : errors)
        EXPECT_EQ(e, "Мікрофон: мікрофон не знайдено");
    EXPECT_TRUE(notes.last().startsWith("the microphone does not open: "));
    // A change of the sound system's inputs reopens it too.
    log->failing = false;
    const int opens = log->opens;
    ASSERT_TRUE(l.microphone && l.microphone->onChanged);
    l.microphone->onChanged();
    EXPECT_EQ(log->opens, opens + 1);
    EXPECT_EQ(notes.last(), "the microphone is opened again: it has changed");
    l.ears.stop();
    EXPECT_FALSE(l.ears.listening());
}

// A detector whose making waits until the test lets it go on.
struct GatedDetector final : VoiceDetector {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool letGo = false;
    bool made = false;
    test::ScriptedDetector inner;
    std::unique_ptr<VoiceStream> open(const Segmentation& segmentation, Probability probability) override {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return letGo; });
        auto stream = inner.open(segmentation, probability);
        made = true;
        changed.notify_all();
        return stream;
    }
    void waitEntered() {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return entered; });
    }
    void waitMade() {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return made; });
    }
    void release() {
        std::lock_guard guard(lock);
        letGo = true;
        changed.notify_all();
    }
};

// Listening stopped at each point of its start: the start sets up nothing after it, the
// microphone ends closed, and nothing is heard, shown or told.
TEST(Ears, AStartStoppedAtAnyPointListensToNothing) {
    enum class At { permission, makingDetector, detectorMade, microphoneOpening };
    const std::pair<At, const char*> cases[] = {
        {At::permission, "before the detector is made"},
        {At::makingDetector, "while the detector is made"},
        {At::detectorMade, "after the detector is made"},
        {At::microphoneOpening, "as the microphone opens"},
    };
    for (const auto& [at, name] : cases) {
        SCOPED_TRACE(name);
        auto gated = std::make_shared<GatedDetector>();
        auto log = std::make_shared<FakeMicrophone::Log>();
        auto ears = std::make_unique<Ears>();
        ears->makeDetector = [gated] { return gated; };
        ears->makeMicrophone = [log] { return std::make_unique<FakeMicrophone>(log); };
        int heard = 0;
        QStringList told;
        ears->onLevel = [&](float) { ++heard; };
        ears->onSpeechStart = [&] { ++heard; };
        ears->onNote = [&](const QString& n) { told << n; };
        ears->onError = [&](const QString& e) { told << e; };
        if (at == At::permission)
            log->asked = [&] { ears->stop(); };
        if (at != At::makingDetector && at != At::detectorMade)
            gated->release();
        if (at == At::microphoneOpening)
            log->opening = [&] { ears->stop(); };

        bool ended = false;
        bool cancelled = false;
        auto body = [&]() -> QCoro::Task<void> {
            try {
                co_await ears->start(true);
            } catch (const Cancelled&) {
                cancelled = true;
            }
            ended = true;
        };
        auto start = body();
        if (at == At::makingDetector) {
            gated->waitEntered();
            ears->stop();
            gated->release();
        } else if (at == At::detectorMade) {
            // Made on the hearing thread; the start, waiting, has not come back to the main
            // thread yet.
            gated->release();
            gated->waitMade();
            ears->stop();
        }
        ASSERT_TRUE(test::spinUntil([&] { return ended; }));
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(ears->listening());
        EXPECT_FALSE(log->sink) << "the microphone stays closed";
        EXPECT_LE(log->opens, 1);
        // A batch sent now goes nowhere; a listener gone afterwards takes nothing down with it.
        ears->hear(Samples(4 * 4096, 0.1f));
        QCoreApplication::processEvents();
        EXPECT_EQ(heard, 0);
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        ears.reset();
    }
}

// A detector that works only while the test allows it: its stream states cannot be made, as
// when its model file has been removed after the first start, nor started afresh.
struct BreakingDetector final : VoiceDetector {
    std::atomic<bool> broken = false;
    test::ScriptedDetector inner;
    struct Breaking final : VoiceStream {
        Breaking(BreakingDetector& d, std::unique_ptr<VoiceStream> s) : detector(d), stream(std::move(s)) {}
        VoiceResult process(const Samples& chunk) override { return stream->process(chunk); }
        void reset() override {
            if (detector.broken)
                throw TuvelaError("Не вдалося запустити розпізнавання голосу");
            stream->reset();
        }
        BreakingDetector& detector;
        std::unique_ptr<VoiceStream> stream;
    };
    std::unique_ptr<VoiceStream> open(const Segmentation& segmentation, Probability probability) override {
        if (broken)
            throw TuvelaError("Не вдалося запустити розпізнавання голосу");
        return std::make_unique<Breaking>(*this, inner.open(segmentation, probability));
    }
};

TEST(Ears, ADetectorThatCannotBeMadeFailsTheStartAndNeverEndsTheProgram) {
    auto breaking = std::make_shared<BreakingDetector>();
    Ears ears;
    ears.makeDetector = [breaking] { return breaking; };
    int levels = 0;
    ears.onLevel = [&](float) { ++levels; };
    QStringList notes;
    ears.onNote = [&](const QString& note) { notes << note; };

    breaking->broken = true;
    EXPECT_THROW(test::run(ears.start(false)), TuvelaError);
    ears.stop();
    EXPECT_THROW(test::run(ears.rehearse(Samples(16000))), TuvelaError);

    // Broken while listening: a deaf batch cannot start the detection afresh, and listening goes on.
    breaking->broken = false;
    test::run(ears.start(false));
    breaking->broken = true;
    ears.setDeaf(true);
    ears.hear(Samples(4096, 0.1f));
    ASSERT_TRUE(test::spinUntil([&] { return notes.size() == 1; }));
    EXPECT_TRUE(notes[0].startsWith("the voice detection failed: ")) << notes[0].toStdString();
    ears.setDeaf(false);
    ears.hear(Samples(4096, 0.1f));
    ASSERT_TRUE(test::spinUntil([&] { return levels == 1; }));
    ears.stop();
}

TEST(Ears, ARehearsalEndsWithItsListenerAndCallsNoOneAfter) {
    auto clock = std::make_shared<test::ManualClock>();
    auto scripted = std::make_shared<test::ScriptedDetector>();
    auto ears = std::make_unique<Ears>(clock);
    ears->makeDetector = [scripted] { return scripted; };
    int levels = 0;
    ears->onLevel = [&](float) { ++levels; };
    bool ended = false;
    bool cancelled = false;
    auto rehearse = [&]() -> QCoro::Task<void> {
        try {
            co_await ears->rehearse(Samples(160000, 0.1f));
        } catch (const Cancelled&) {
            cancelled = true;
        }
        ended = true;
    };
    auto rehearsal = rehearse();
    ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1; }));
    ears.reset();
    const int before = levels;
    ASSERT_TRUE(test::spinUntil([&] { return ended; }));
    EXPECT_TRUE(cancelled);
    // Whatever the detection still did once the listener was gone reached no one.
    QCoreApplication::processEvents();
    EXPECT_EQ(levels, before);
}

TEST(Ears, MicrophonePermissionRefused) {
    struct Refused final : Microphone {
        bool permitted() override { return false; }
        void open(std::function<void(Samples)>) override {}
        void close() override {}
    };
    Listener l;
    l.ears.makeMicrophone = [] { return std::make_unique<Refused>(); };
    try {
        test::run(l.ears.start(true));
        ADD_FAILURE() << "started";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.message(), "Немає дозволу на мікрофон");
    }
    EXPECT_FALSE(l.ears.listening());
}

} // namespace
} // namespace tuvela
