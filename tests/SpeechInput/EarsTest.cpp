#include "ScriptedDetector.h"
#include "support/Tasks.h"
#include "SpeechInput/Ears.h"

#include "Kernel/TuvelaError.h"

#include <gtest/gtest.h>

#include <atomic>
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
        ears.onSpeechStart = [this] { ++starts; };
        ears.onPhrase = [this](const Samples& s) {
            std::lock_guard guard(lock);
            phrases.push_back(s.size());
        };
        ears.onLevel = [this](float) { ++levels; };
    }
    Ears ears;
    std::atomic<int> starts{0};
    std::atomic<int> levels{0};
    std::mutex lock;
    std::vector<std::size_t> phrases;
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
    l.ears.hear(Samples(4 * 4096, 0.1f));
    test::spinUntil([] { return false; }, 200); // time for the loop to throw the batch away
    EXPECT_EQ(l.levels, 3);
    l.ears.setDeaf(false);
    l.ears.hear(Samples(4096, 0.0f));
    ASSERT_TRUE(test::spinUntil([&] { return l.levels == 4; }));
    l.ears.stop();
    EXPECT_FALSE(l.ears.listening());
    l.ears.hear(Samples(4096)); // after stop: dropped
    EXPECT_EQ(l.levels, 4);
}

} // namespace
} // namespace tuvela
