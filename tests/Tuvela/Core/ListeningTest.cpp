#include "Rig.h"

#include "Kernel/Computer.h"

namespace tuvela::test {
namespace {

using Phase = Conductor::Phase;

TEST(ControllerListening, ReadinessOfEveryTalkModeAndRecogniser) {
    struct Case {
        const char* name;
        std::optional<Talk> talk;
        RecognizerKind recognizer;
        bool model;
        QString key; // for the live services
        bool ready;
        QString told; // what the owner is told when not ready
    } cases[] = {
        {"nothing chosen, no model", std::nullopt, RecognizerKind::parakeet, false, "", false, ""},
        {"nothing chosen, the model here", std::nullopt, RecognizerKind::parakeet, true, "", true, ""},
        {"nothing chosen, a server", std::nullopt, RecognizerKind::server, false, "", false, ""},
        {"here, no model", Talk::mac, RecognizerKind::parakeet, false, "", false, ""},
        {"here, the model", Talk::mac, RecognizerKind::parakeet, true, "", true, ""},
        {"here, a server", Talk::mac, RecognizerKind::server, false, "", true, ""},
        {"here, the system's", Talk::mac, RecognizerKind::apple, true, "", false, Computer::noSystemRecognizer()},
        {"gemini without a key", Talk::gemini, RecognizerKind::parakeet, true, "", false, ""},
        {"gemini with a key", Talk::gemini, RecognizerKind::parakeet, false, "k", true, ""},
        {"openai without a key", Talk::openai, RecognizerKind::parakeet, true, "", false, ""},
        {"openai with a key", Talk::openai, RecognizerKind::parakeet, false, "k", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Settings settings;
        settings.talk = c.talk;
        settings.recognizer = c.recognizer;
        rig.store(settings);
        rig.modelHere = c.model;
        if (!c.key.isEmpty()) {
            rig.setKey("gemini", c.key);
            rig.setKey("openai", c.key);
        }
        rig.make();
        rig.c().turnOn();
        EXPECT_EQ(rig.phase() != Phase::off, c.ready);
        EXPECT_EQ(rig.unready, c.ready ? 0 : 1);
        if (c.ready) {
            const QString message = rig.conductor().message();
            EXPECT_TRUE(message == "Готуюсь…" || message == "Слухаю") << message.toStdString();
        } else if (!c.told.isEmpty()) {
            ASSERT_EQ(rig.answers.size(), 1);
            EXPECT_EQ(rig.answers[0].first, c.told);
        } else {
            EXPECT_TRUE(rig.answers.isEmpty());
        }
        rig.c().turnOff();
    }
}

TEST(ControllerListening, AStartPreparesWarmsOpensAndListens) {
    // Only the live recogniser takes partial phrases, so only its detector works out the probability.
    struct Case {
        RecognizerKind kind;
        double silence;
        Probability probability;
    } cases[] = {{RecognizerKind::parakeet, 1.0, Probability::wanted},
                 {RecognizerKind::server, 0.7, Probability::unwanted}};
    for (const Case& c : cases) {
        Rig rig;
        Settings settings;
        settings.talk = Talk::mac;
        settings.recognizer = c.kind;
        rig.store(settings);
        rig.make();
        rig.listen();
        EXPECT_EQ(rig.conductor().message(), "Слухаю");
        EXPECT_EQ(rig.microphone->opens, 1);
        EXPECT_TRUE(rig.microphone->open);
        ASSERT_TRUE(spinUntil([&] { return rig.detector->opened() == 1; }));
        EXPECT_DOUBLE_EQ(rig.detector->last.minSilence, c.silence);
        EXPECT_EQ(rig.detector->lastProbability, c.probability);
        EXPECT_EQ(rig.conductor().isLive, c.kind == RecognizerKind::parakeet);
        ASSERT_TRUE(rig.conductor().recognise);
        EXPECT_EQ(run(rig.conductor().recognise({0.1f, 0.2f})), "котра година");
        ASSERT_TRUE(spinUntil([&] { return rig.brains.size() == 1; })) << "the brain is warmed";
        EXPECT_TRUE(rig.logLines().contains("listens by itself, " + RecognizerKinds::rawValue(c.kind)));

        // Again while on: nothing at all.
        rig.c().turnOn();
        rig.settle();
        EXPECT_EQ(rig.recognizers.size(), 1);
        EXPECT_EQ(rig.recognizers[0]->prepares, 1);
        EXPECT_EQ(rig.microphone->opens, 1);

        rig.c().turnOff();
        EXPECT_EQ(rig.phase(), Phase::off);
        EXPECT_FALSE(rig.microphone->open);
        EXPECT_EQ(rig.conductor().message(), "Тувела");
        EXPECT_EQ(rig.pointer->hides, 1);
    }
}

TEST(ControllerListening, AMissingModelIsNoticedAtTurnOn) {
    Rig rig;
    rig.make();
    EXPECT_TRUE(rig.c().hearsHere());
    EXPECT_EQ(rig.c().chosenTalk(), Talk::mac);
    rig.modelHere = false; // the files were deleted meanwhile
    rig.c().turnOn();
    EXPECT_FALSE(rig.c().hearsHere());
    EXPECT_EQ(rig.unready, 1);
    EXPECT_EQ(rig.phase(), Phase::off);
    EXPECT_EQ(rig.c().chosenTalk(), std::nullopt);
}

TEST(ControllerListening, OffWhilePreparingShowsNoListeningAndOpensNothing) {
    Rig rig;
    rig.holdPrepare = true;
    rig.make();
    rig.c().turnOn();
    ASSERT_EQ(rig.phase(), Phase::preparing);
    ASSERT_EQ(rig.recognizers.size(), 1);
    rig.c().turnOff();
    rig.recognizers[0]->release();
    rig.settle();
    EXPECT_EQ(rig.phase(), Phase::off);
    EXPECT_EQ(rig.conductor().message(), "Тувела");
    EXPECT_EQ(rig.microphone->opens, 0);
    // A start that was turned off sets nothing of the conductor's.
    EXPECT_FALSE(rig.conductor().recognise);
    EXPECT_FALSE(rig.conductor().isLive);
    EXPECT_FALSE(rig.logLines().contains("listens by itself, parakeet"));
}

// The brain's warm-up belongs to the start: turned off while the brain starts, its failure is
// never shown and the brain is not kept; the live talk's start the same.
TEST(ControllerListening, OffDuringStartUpEndsTheWarmUpQuietly) {
    for (const bool live : {false, true})
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(std::string(live ? "live talk" : "listening here") + (fails ? ", failing" : ", starting"));
            Rig rig;
            if (live) {
                Settings settings;
                settings.talk = Talk::gemini;
                rig.store(settings);
                rig.setKey("gemini", "k");
            }
            rig.holdPrepare = !live;
            rig.holdBrain = true;
            if (fails)
                rig.brainFails = QString("Мозок не запустився");
            rig.make();
            rig.c().turnOn();
            ASSERT_TRUE(spinUntil([&] { return rig.brains.size() == 1 && rig.brains[0]->gate.has_value(); }));
            rig.c().turnOff();
            rig.brains[0]->release();
            if (!live)
                rig.recognizers[0]->release();
            if (!fails)
                ASSERT_TRUE(spinUntil([&] { return rig.brains[0]->stops == 1; })) << "the brain nobody waits for ends";
            rig.settle();
            EXPECT_EQ(rig.phase(), Phase::off);
            EXPECT_EQ(rig.conductor().message(), "Тувела");
            EXPECT_TRUE(rig.answers.isEmpty()) << rig.answers.value(0).first.toStdString();
            EXPECT_TRUE(rig.logLines().filter("brain failed").isEmpty());
            EXPECT_EQ(rig.microphone->opens, 0);
        }
}

// Off and on again while the first start still waits: the first start, resuming late, must leave
// the second one's microphone and recogniser alone.
TEST(ControllerListening, ALateOldStartLeavesTheNewSessionAlone) {
    Rig rig;
    Settings settings;
    settings.talk = Talk::mac;
    settings.recognizer = RecognizerKind::server;
    rig.store(settings);
    rig.holdPrepare = true;
    rig.make();
    rig.c().turnOn();
    ASSERT_EQ(rig.recognizers.size(), 1);
    auto first = rig.recognizers[0];
    ASSERT_TRUE(first->gate.has_value());
    auto oldGate = *first->gate;
    first->gate.reset();
    rig.c().turnOff();

    first->hold = false; // the same recogniser serves the second start at once
    rig.listen();
    ASSERT_TRUE(rig.microphone->open);
    const int opens = rig.microphone->opens;
    const int closes = rig.microphone->closes;
    auto recognise = rig.conductor().recognise;

    oldGate.yield(1); // the first start wakes up now
    rig.settle();
    EXPECT_EQ(rig.phase(), Phase::listening);
    EXPECT_EQ(rig.conductor().message(), "Слухаю");
    EXPECT_TRUE(rig.microphone->open);
    EXPECT_EQ(rig.microphone->opens, opens);
    EXPECT_EQ(rig.microphone->closes, closes);
    EXPECT_EQ(rig.logLines().filter("listens by itself").size(), 1);
}

TEST(ControllerListening, AFailedStartIsToldOnceAndKeepsItsRecogniser) {
    struct Case {
        const char* name;
        std::optional<QString> prepare;
        bool microphone;
        QString told;
    } cases[] = {
        {"the recogniser", QString("Модель не встановлено"), true, "Модель не встановлено"},
        {"the microphone", std::nullopt, false, "Немає дозволу на мікрофон"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.prepareFails = c.prepare;
        rig.microphone->permitted = c.microphone;
        rig.make();
        rig.c().turnOn();
        ASSERT_TRUE(spinUntil([&] { return rig.phase() == Phase::off; }));
        EXPECT_EQ(rig.conductor().message(), c.told);
        ASSERT_EQ(rig.answers.size(), 1);
        EXPECT_EQ(rig.answers[0], std::make_pair(c.told, false));
        EXPECT_TRUE(rig.logLines().contains("start failed: " + c.told));
        EXPECT_FALSE(rig.microphone->open);
        rig.c().turnOn();
        ASSERT_TRUE(spinUntil([&] { return rig.phase() == Phase::off; }));
        EXPECT_EQ(rig.recognizers.size(), 1);
        EXPECT_EQ(rig.recognizers[0]->prepares, 2);
    }
}

TEST(ControllerListening, TurningOffWhenOffStillResetsTheFace) {
    Rig rig;
    rig.make();
    rig.c().pulse().setLevel(0.6f);
    rig.conductor().setMessage("щось");
    rig.c().turnOff();
    EXPECT_EQ(rig.conductor().message(), "Тувела");
    EXPECT_EQ(rig.c().pulse().level(), 0.0f);
    EXPECT_EQ(rig.pointer->hides, 1);
    rig.settle();
    EXPECT_EQ(rig.marks->cleared, QList<std::optional<int>>{std::nullopt});
}

TEST(ControllerListening, ALiveTalkStartsAndEndsWithTheService) {
    Rig rig;
    Settings settings;
    settings.talk = Talk::gemini;
    rig.store(settings);
    rig.setKey("gemini", "live-key-1");
    rig.make();
    rig.listen();
    EXPECT_TRUE(rig.c().isTalking());
    EXPECT_EQ(rig.sound->starts, 1);
    rig.c().turnOff();
    EXPECT_FALSE(rig.c().isTalking());
    EXPECT_FALSE(rig.sound->running);
    EXPECT_EQ(rig.phase(), Phase::off);
    for (const QString& line : rig.logLines())
        EXPECT_FALSE(line.contains("live-key-1")) << line.toStdString();
}

} // namespace
} // namespace tuvela::test
