/*
 * Runs a Conductor against a manual clock, a recording body, hand-fed brains and a hand-answered
 * recogniser, so a test decides when time passes and when an answer arrives. A request enters as
 * typed text, a spoken phrase, a partial phrase or a hand-over. The test then waits for the
 * brain's live turn, feeds it command lines, and checks what reached the body, the message, the
 * ending, the speech and the log. Much of this work finishes through the event loop, so checks
 * wait on a condition first, and a stale or missing wait would test the wrong moment.
 */
#include "Assistant/Conductor.h"
#include "Assistant/Prompt.h"
#include "Kernel/Wake.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/RecordingBody.h"
#include "support/ScriptedBrain.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <thread>

#include <map>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::RecordingBody;
using test::ScriptedBrain;
using test::spinUntil;
using Phase = Conductor::Phase;
using C = Command;

// Recognitions the test finishes by hand, in any order: phrase n is the samples {n}.
struct Recogniser {
    // Keyed by phrase id. An emplace with an id already present is ignored, so phrases left open
    // in one test need different ids; otherwise answer() would feed the earlier one.
    std::map<int, Feed<QString>> pending;
    std::map<int, QString> ready; // answered at once
    // The returned callable captures this, so the Recogniser must stay at its address for as long
    // as the conductor may start recognitions.
    std::function<QCoro::Task<QString>(Conductor::Samples)> slot() {
        return [this](Conductor::Samples samples) -> QCoro::Task<QString> {
            // The id travels as the first sample: {7} gives 7, and an empty phrase gives 0.
            int id = samples.empty() ? 0 : int(samples.front());
            if (auto it = ready.find(id); it != ready.end()) {
                QString text = it->second;
                co_return text;
            }
            auto [stream, feed] = Stream<QString>::make();
            pending.emplace(id, feed);
            auto text = co_await stream.next();
            // A stream that ends without a value is treated as a recognition that heard nothing,
            // giving an empty string.
            QString out = text.value_or(QString());
            co_return out;
        };
    }
    // Uses at(), which throws if the recognition has not started yet, so a test must first wait
    // for the id to appear in pending. The entry stays in the map after it is answered.
    void answer(int id, const QString& text) {
        pending.at(id).yield(text);
        pending.at(id).finish();
    }
};

// The callbacks and the recogniser capture this, so a Fixture must not be copied or moved. Body
// and clock are shared with the conductor, which lets the test read and advance the very objects
// it works with.
struct Fixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingBody> body = std::make_shared<RecordingBody>();
    std::shared_ptr<Conductor> conductor = std::make_shared<Conductor>(body, clock);
    QList<std::shared_ptr<ScriptedBrain>> brains;
    std::deque<QStringList> script; // answers for whichever brain is asked next
    QStringList logs, spoken;
    Recogniser recogniser;
    int changes = 0;

    // The callbacks are in place before listening starts. Tests that need openApp, report,
    // writeNow and the like set them afterwards on the same conductor.
    Fixture() {
        conductor->onChange = [this] { ++changes; };
        conductor->log = [this](const QString& line) { logs << line; };
        conductor->speak = [this](const QString& text) { spoken << text; };
        conductor->apps = [] { return QStringList{"Calculator", "Notes", "Mousepad"}; };
        // Every brain made is kept in order, so brains.size() tells how many sessions were opened
        // and an empty list proves that no model was used.
        conductor->makeBrain = [this]() -> std::shared_ptr<Brain> {
            auto brain = std::make_shared<ScriptedBrain>();
            brains << brain;
            return brain;
        };
        conductor->recognise = recogniser.slot();
        conductor->startListening();
    }
    // Members are destroyed in reverse order, so the logs, the brains and the recogniser go before
    // this pointer to the conductor. Listening is stopped here while everything the callbacks
    // write to still exists.
    ~Fixture() { conductor->stopListening(); }

    // Needs at least one brain, which is why waits test brains.isEmpty() before calling it.
    ScriptedBrain& latest() { return *brains.last(); }
    // Feeds the next live turn of the newest brain an answer.
    void answer(const QString& text) {
        // A failed ASSERT leaves this helper but not the calling test, which then carries on to
        // its own next check.
        ASSERT_TRUE(spinUntil([&] { return !brains.isEmpty() && latest().live.has_value(); }));
        auto feed = *latest().live;
        // Clears the turn once its feed has been copied out, so the next answer() waits for a new
        // turn instead of writing to a finished one.
        latest().live.reset();
        feed.yield(text);
        feed.finish();
    }
    bool idle() { return spinUntil([&] { return !conductor->isWorking(); }); }
    // A whole spoken phrase in one step. The text is registered before phraseEnded, so the
    // recognition finds it in ready and needs no later answer from the test.
    void phrase(int id, const QString& text) {
        recogniser.ready[id] = text;
        conductor->speechStarted();
        conductor->phraseEnded({float(id)});
    }
    // Moving the clock may wake sleepers whose follow-up work is posted to the event loop, so one
    // round of events is run. One round may not be enough, hence the spinUntil around many checks
    // that expect a change.
    void advance(Duration d) {
        clock->advance(d);
        QCoreApplication::processEvents();
    }
};

// The first two calls assign the value already held. A setter that skipped equal values would give
// before + 1 instead of before + 3.
TEST(Conductor, EveryObservableAssignmentCallsOnChange) {
    Fixture f;
    int before = f.changes;
    f.conductor->setPhase(f.conductor->phase());
    f.conductor->setMessage(f.conductor->message());
    f.conductor->setHeard("x");
    EXPECT_EQ(f.changes, before + 3);
}

// The full path of a request: the click line becomes a body command, and the done line ends the
// work. Its text becomes the message, the answer, the spoken line and the second half of the
// history entry.
TEST(Conductor, ATypedRequestRunsThroughTheAgent) {
    Fixture f;
    f.conductor->submit("відкрий пошту і напиши Олегу");
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    EXPECT_TRUE(f.latest().texts[0].startsWith("[request] відкрий пошту і напиши Олегу\n"));
    f.answer("click 3\ndone \"Готово\"\n");
    ASSERT_TRUE(f.idle());
    // The brain wrote no button, so "left" is the default filled in when the line is parsed.
    EXPECT_EQ(f.body->performed, (QList<Command>{C::Click{Target::Element{3}, "left"}}));
    EXPECT_EQ(f.conductor->message(), "Готово");
    EXPECT_EQ(f.conductor->answer(), "Готово");
    EXPECT_EQ(f.conductor->ending(), Conductor::Ending::done);
    EXPECT_EQ(f.spoken, QStringList{"Готово"});
    EXPECT_TRUE(f.logs.contains("typed: відкрий пошту і напиши Олегу"));
    EXPECT_EQ(f.conductor->history().last(), "owner: відкрий пошту і напиши Олегу → you: Готово");
    EXPECT_EQ(f.conductor->phase(), Phase::listening);
}

TEST(Conductor, TheBrainsNoticeIsShownWhileItWorks) {
    Fixture f;
    f.conductor->submit("котра година");
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    ASSERT_TRUE(f.latest().notice);
    // Told from the program's reader thread.
    std::thread([notice = f.latest().notice] { notice("Claude не може з'єднатися зі своїм сервісом і пробує знову"); }).join();
    // Joining the thread shows that the callback returned, not that the message changed, because
    // the change is made later on the main thread.
    ASSERT_TRUE(spinUntil([&] { return f.conductor->message() == "Claude не може з'єднатися зі своїм сервісом і пробує знову"; }));
    f.answer("done \"Десята\"\n");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.conductor->message(), "Десята");
    // Once the work is over, a late notice changes nothing.
    // Notices reach the main thread in order: once a call posted after it has run, it has too.
    f.latest().notice("пізно");
    // Reading the message straight after the late notice would prove nothing, as the old text
    // would still be there even if the notice were about to be accepted.
    bool after = false;
    onMain([&] { after = true; });
    ASSERT_TRUE(spinUntil([&] { return after; }));
    EXPECT_EQ(f.conductor->message(), "Десята");
}

// Built without Fixture, which would set makeBrain. The log, speech and change callbacks are unset
// here too, so this path must also run without them.
TEST(Conductor, WithNoBrainFactoryARequestFailsWithTheMessage) {
    auto body = std::make_shared<RecordingBody>();
    auto conductor = std::make_shared<Conductor>(body, std::make_shared<ManualClock>());
    conductor->startListening();
    conductor->submit("привіт");
    ASSERT_TRUE(spinUntil([&] { return !conductor->isWorking(); }));
    EXPECT_EQ(conductor->message(), "Модель не вибрана");
    EXPECT_EQ(conductor->ending(), Conductor::Ending::failed);
}

// A command that waits (the owner's turn, a wait for the screen) ends at once when its work is
// replaced or stopped: the new request reaches its brain with no time passing, long before the
// old command would have ended by itself.
TEST(Conductor, ReplacingOrStoppingTheWorkEndsTheCommandItWaitsOn) {
    Fixture f;
    QStringList ended;
    // Replaces each command with a three-minute sleep. This test never advances the clock, so the
    // sleep can end only through cancel, and the recorded result tells which way it ended.
    f.body->acting = [&](Command, Cancel cancel) -> QCoro::Task<QString> {
        const bool slept = co_await f.clock->sleep(180s, cancel);
        QString result = slept ? QStringLiteral("the owner did nothing for three minutes") : QStringLiteral("failed: stopped");
        ended << result;
        co_return result;
    };
    f.conductor->submit("зроби щось");
    f.answer("your_turn\n");
    // Waiting for the sleeper as well as the recorded command makes sure that the next request
    // replaces a command that is really waiting.
    ASSERT_TRUE(spinUntil([&] { return f.body->performed.size() == 1 && f.clock->sleepers() == 1; }));
    f.conductor->submit("ні, зроби інше");
    // A live turn alone would not show whose it is, so the text of the last turn is checked too.
    ASSERT_TRUE(spinUntil([&] {
        return f.latest().live.has_value() && f.latest().texts.last().startsWith("[request] ні, зроби інше");
    }));
    EXPECT_EQ(ended, QStringList{"failed: stopped"});

    f.answer("wait 10000\n");
    ASSERT_TRUE(spinUntil([&] { return f.body->performed.size() == 2 && f.clock->sleepers() == 1; }));
    // Taken after the replacement, which may have stopped the body already. The later check asks
    // for an increase and not an exact number of stops.
    const int stops = f.body->stops;
    f.conductor->stopWork();
    ASSERT_TRUE(spinUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended.last(), "failed: stopped");
    EXPECT_GT(f.body->stops, stops);
    ASSERT_TRUE(f.idle());
}

// The timed endings hold the conductor only weakly: once its owner lets it go, none of them calls
// the owner any more.
TEST(Conductor, ALetGoConductorCallsItsOwnerNoMore) {
    // Fixture is not used because it keeps its own pointer to the conductor and calls it in its
    // destructor.
    auto clock = std::make_shared<ManualClock>();
    auto body = std::make_shared<RecordingBody>();
    auto conductor = std::make_shared<Conductor>(body, clock);
    int changes = 0;
    conductor->onChange = [&] { ++changes; };
    conductor->apps = [] { return QStringList{"Notes"}; };
    conductor->openApp = [](QString) -> Conductor::Line { co_return QStringLiteral("ok, Notes is in front"); };
    conductor->startListening();
    conductor->submit("відкрий Notes");
    // With the work over, the one remaining sleeper is the timer that will clear the ending. It
    // must be pending at the moment the conductor is let go, or the test would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return !conductor->isWorking() && clock->sleepers() == 1; }));
    std::weak_ptr<Conductor> weak = conductor;
    conductor.reset();
    // Expiring at once shows that the pending timer does not keep the conductor alive.
    EXPECT_TRUE(weak.expired());
    const int before = changes;
    // Well past the moment when the ending would have been cleared, so a timer that still called
    // onChange would be counted.
    clock->advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, before);
}

TEST(Conductor, PhrasesRecognisedOutOfOrderAreTakenInSpokenOrder) {
    Fixture f;
    f.conductor->speechStarted();
    f.conductor->phraseEnded({1});
    f.conductor->speechStarted();
    f.conductor->phraseEnded({2});
    // Both recognitions must be open before either is answered. Phrase 2 is then answered first
    // and has to be held back until phrase 1 has its text.
    ASSERT_TRUE(spinUntil([&] { return f.recogniser.pending.size() == 2; }));
    f.recogniser.answer(2, "друга фраза тут");
    QCoreApplication::processEvents();
    f.recogniser.answer(1, "перша фраза тут");
    ASSERT_TRUE(spinUntil([&] { return f.logs.filter("heard: ").size() == 2; }));
    EXPECT_EQ(f.logs.filter("heard: "), (QStringList{"heard: перша фраза тут", "heard: друга фраза тут"}));
}

// The text is trimmed before it is measured: "  а " is logged as "а" and is then too short to be a
// request.
TEST(Conductor, AOneCharacterPhraseStartsNothing) {
    Fixture f;
    f.phrase(1, "  а ");
    // The log line marks the point where the phrase has been handled; without this wait the checks
    // that nothing started would pass too early.
    ASSERT_TRUE(spinUntil([&] { return f.logs.contains("heard: а"); }));
    EXPECT_FALSE(f.conductor->isWorking());
    EXPECT_TRUE(f.brains.isEmpty());
    EXPECT_EQ(f.conductor->phase(), Phase::listening);
}

// Stopping has to interrupt the brain's open turn, seen as dropped == 1, while the one brain
// counted at the end is the one made for the typed request.
TEST(Conductor, QuickStopAndRestAnswerAtOnce) {
    Fixture f;
    int rested = 0;
    f.conductor->onRest = [&] { ++rested; };
    f.conductor->submit("довгий запит до моделі");
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    f.phrase(1, "стоп");
    ASSERT_TRUE(spinUntil([&] { return !f.conductor->isWorking(); }));
    EXPECT_EQ(f.conductor->message(), "Зупинився");
    EXPECT_TRUE(spinUntil([&] { return f.latest().dropped == 1; })); // the answer was interrupted

    f.phrase(2, "поки що відпочивай");
    ASSERT_TRUE(spinUntil([&] { return rested == 1; }));
    EXPECT_EQ(f.conductor->ending(), Conductor::Ending::done);
    EXPECT_EQ(f.brains.size(), 1); // neither took a model
}

// The spoken Ukrainian word is matched to an entry of the apps list, and both openApp and the
// message get the name as listed, "Calculator".
TEST(Conductor, QuickOpenWithoutAModel) {
    Fixture f;
    QStringList opened;
    f.conductor->openApp = [&](QString app) -> QCoro::Task<QString> {
        opened << app;
        co_return "ok, " + app + " is in front";
    };
    f.phrase(1, "відкрий калькулятор");
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 1 && !f.conductor->isWorking(); }));
    EXPECT_EQ(opened, QStringList{"Calculator"});
    EXPECT_EQ(f.conductor->message(), "Відкрив Calculator");
    EXPECT_EQ(f.spoken, QStringList{"Відкрив Calculator"});
    EXPECT_TRUE(f.brains.isEmpty());
}

TEST(Conductor, ACutRequestJoinsTheNextPhraseWithin15Seconds) {
    // One case on each side of the limit, each with a new Fixture so that no held phrase or
    // history carries over. At 14 s the brain gets both halves as one request plus a note about
    // the pause; at 16 s it gets neither.
    for (auto [held, joins] : {std::pair{14s, true}, std::pair{16s, false}}) {
        Fixture f;
        f.phrase(1, "напиши Олегу що");
        f.answer("more\n");
        // After "more" the conductor counts as idle even though it still holds the first half.
        ASSERT_TRUE(f.idle());
        f.advance(held);
        f.phrase(2, "я буду пізніше");
        ASSERT_TRUE(spinUntil([&] { return f.latest().live.has_value(); }));
        QString sent = f.latest().texts.last();
        EXPECT_EQ(sent.contains("напиши Олегу що я буду пізніше"), joins) << held.count();
        EXPECT_EQ(sent.contains("said in two parts; the first was cut off by a pause: \"напиши Олегу що\""), joins);
        f.answer("done\n");
        ASSERT_TRUE(f.idle());
    }
}

// The prompt is due at 5900 + 100 = 6000 ms. It is set as message and answer but is not spoken.
TEST(Conductor, AfterSixSecondsOfMoreItAsksForTheRest) {
    Fixture f;
    f.phrase(1, "напиши Олегу що");
    f.answer("more\n");
    ASSERT_TRUE(f.idle());
    f.advance(5900ms);
    EXPECT_NE(f.conductor->message(), "Договори, я слухаю");
    f.advance(100ms);
    ASSERT_TRUE(spinUntil([&] { return f.conductor->message() == "Договори, я слухаю"; }));
    EXPECT_EQ(f.conductor->answer(), "Договори, я слухаю");
    EXPECT_TRUE(f.spoken.isEmpty());
}

// The first ending is due to clear at 1.5 s and the second, set at 1 s, at 2.5 s. After 600 ms
// more the time is 1.6 s and the second must survive; 900 ms later it is 2.5 s and the second is
// cleared. An empty text after done gives the silent ending.
TEST(Conductor, EndingsClearAfterOneAndAHalfSecondsUnlessANewerCame) {
    Fixture f;
    f.conductor->submit("перший запит тут");
    f.answer("done \"раз\"\n");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.conductor->ending(), Conductor::Ending::done);
    f.advance(1s);
    f.conductor->submit("другий запит тут");
    f.answer("done \"\"\n");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.conductor->ending(), Conductor::Ending::silent);
    f.advance(600ms); // the first ending's clearing finds a newer one
    EXPECT_EQ(f.conductor->ending(), Conductor::Ending::silent);
    f.advance(900ms);
    ASSERT_TRUE(spinUntil([&] { return !f.conductor->ending().has_value(); }));
}

// Fifteen requests share the first brain and the sixteenth opens a second one. Its first text
// carries the last six exchanges, 10 to 15, so number 9 is already left out.
TEST(Conductor, TheSixteenthRequestGetsANewBrainWithEarlierLines) {
    Fixture f;
    for (int i = 1; i <= 16; ++i) {
        f.conductor->submit(QString("запит номер %1").arg(i));
        f.answer(QString("done \"відповідь %1\"\n").arg(i));
        // Waiting for idle keeps each request from replacing the one before it, which would change
        // the history.
        ASSERT_TRUE(f.idle());
    }
    ASSERT_EQ(f.brains.size(), 2);
    EXPECT_EQ(f.brains[0]->texts.size(), 15);
    QString first = f.brains[1]->texts[0];
    EXPECT_TRUE(first.contains("\n[earlier]\nowner: запит номер 10 → you: відповідь 10\n"));
    EXPECT_TRUE(first.contains("owner: запит номер 15 → you: відповідь 15\n"));
    EXPECT_FALSE(first.contains("номер 9 →"));
}

TEST(Conductor, ALargeContextRenewsTheBrainWhenIdle) {
    Fixture f;
    f.conductor->submit("перший запит тут");
    f.answer("done\n");
    ASSERT_TRUE(f.idle());
    // The logged size is 20000 + 11000 = 31000; the third number, 5, is not part of it. The new
    // brain is made without waiting for another request.
    f.conductor->used(Tokens(20000, 11000, 5), f.conductor->brain());
    EXPECT_TRUE(f.logs.contains("a new session after 31000 tokens"));
    ASSERT_TRUE(spinUntil([&] { return f.brains.size() == 2 && f.conductor->brain() == f.brains[1]; }));

    f.conductor->used(Tokens(0, 0, 0), f.conductor->brain());
    // A report counts only if it comes from the brain in use. This one is larger than the one that
    // caused the renewal, yet it must not cause another.
    f.conductor->used(Tokens(40000, 0, 0), f.brains[0]); // not the kept one
    EXPECT_EQ(f.logs.filter("a new session").size(), 1);
}

// A brain that starts normally and dies on its first turn. It is marked dead before the failing
// stream is handed out, so whoever reads the error already finds isAlive() false.
struct DyingBrain final : Brain {
    bool alive = true;
    int turns = 0;
    bool isAlive() const override { return alive; }
    QCoro::Task<void> start() override { co_return; }
    Chunks turn(const QString&, const std::optional<QByteArray>&) override {
        ++turns;
        alive = false;
        auto [stream, feed] = Chunks::make();
        feed.fail(std::make_exception_ptr(TuvelaError("Модель відключилась: код 1. boom")));
        return std::move(stream);
    }
    void cancel() override {}
    void stop() override {}
};

// No command had run, so asking again cannot repeat an action. The first brain and one retry make
// two; when the second dies as well, its error is shown after "Не вийшло: ", and nothing is
// spoken.
TEST(Conductor, ABrainThatDiedWithNothingDoneGetsOneRetry) {
    Fixture f;
    int made = 0;
    f.conductor->makeBrain = [&]() -> std::shared_ptr<Brain> {
        ++made;
        return std::make_shared<DyingBrain>();
    };
    f.conductor->submit("зроби щось корисне");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(f.conductor->message(), "Не вийшло: Модель відключилась: код 1. boom");
    EXPECT_EQ(f.conductor->ending(), Conductor::Ending::failed);
    EXPECT_TRUE(f.spoken.isEmpty());
}

// Work may start from a pause inside a phrase, but only commands that show something run while the
// owner may still be speaking. The circle is performed at once, while the typing is held until
// phraseEnded. The final text equals the partial one, so the running work continues and is not
// started over.
TEST(Conductor, ActingWaitsForThePhraseToEnd) {
    Fixture f;
    f.conductor->isLive = true;
    f.recogniser.ready[7] = "напиши в нотатки привіт";
    f.conductor->speechStarted();
    f.conductor->partHeard({7}, true); // a pause: taken early
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    EXPECT_TRUE(f.latest().texts[0].contains(Prompt::speaking));
    f.answer("circle 2 \"тут\"\ntype \"привіт\"\ndone\n");
    ASSERT_TRUE(spinUntil([&] { return f.body->performed.size() == 1; }));
    EXPECT_TRUE(f.body->performed[0].is<C::MarkAt>()); // showing may go on while the owner speaks
    f.advance(10s);
    EXPECT_EQ(f.body->performed.size(), 1);
    f.recogniser.ready[8] = "напиши в нотатки привіт";
    f.conductor->phraseEnded({8});
    // The end of the phrase must be taken in before the clock moves, or the 50 ms look could still
    // find the owner speaking and go back to sleep.
    ASSERT_TRUE(spinUntil([&] { return f.logs.contains("heard: напиши в нотатки привіт"); }));
    f.advance(50ms); // the next look sees the end of the phrase
    ASSERT_TRUE(f.idle());
    ASSERT_EQ(f.body->performed.size(), 2);
    EXPECT_TRUE(f.body->performed[1].is<C::Type>());
}

// A look every 50 ms makes 1200 looks one minute. After 1199 the work is still going on; the next
// one ends it, and the held typing is never performed.
TEST(Conductor, APhraseThatNeverEndsIsGivenUpAfter1200Looks) {
    Fixture f;
    f.conductor->isLive = true;
    f.recogniser.ready[7] = "напиши в нотатки привіт";
    f.conductor->speechStarted();
    f.conductor->partHeard({7}, true);
    f.answer("type \"привіт\"\n");
    for (int i = 0; i < 1199; ++i) {
        // Each look sleeps anew. Advancing while nobody sleeps would move the clock without
        // completing a look, and the count would be off.
        ASSERT_TRUE(spinUntil([&] { return f.clock->sleepers() > 0; }));
        f.clock->advance(50ms);
    }
    EXPECT_TRUE(f.conductor->isWorking());
    ASSERT_TRUE(spinUntil([&] { return f.clock->sleepers() > 0; }));
    f.clock->advance(50ms);
    ASSERT_TRUE(f.idle());
    EXPECT_TRUE(f.body->performed.isEmpty());
}

// The partial is not marked as a pause and phraseEnded is never called, so the stop comes from the
// partial text alone.
TEST(Conductor, APartialStopStopsTheWorkBeforeThePhraseEnds) {
    Fixture f;
    f.conductor->submit("довгий запит до моделі");
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    f.conductor->isLive = true;
    f.recogniser.ready[3] = "стоп";
    f.conductor->speechStarted();
    f.conductor->partHeard({3}, false);
    ASSERT_TRUE(spinUntil([&] { return !f.conductor->isWorking(); }));
    EXPECT_EQ(f.conductor->message(), "Зупинився");
}

// Three recognitions of one growing phrase name the same program. The first opens it, the later
// ones must not open it again, and the brain is told about it so that it does not repeat the step.
TEST(Conductor, APartialOpensANamedProgramEarlyOnce) {
    Fixture f;
    QStringList opened;
    f.conductor->openApp = [&](QString app) -> QCoro::Task<QString> {
        opened << app;
        co_return "ok, " + app + " is in front";
    };
    f.conductor->isLive = true;
    f.recogniser.ready[1] = "відкрий калькулятор і порахуй";
    f.conductor->speechStarted();
    f.conductor->partHeard({1}, false);
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
    f.recogniser.ready[2] = "відкрий калькулятор і порахуй два плюс два";
    f.conductor->partHeard({2}, false);
    f.recogniser.ready[3] = "відкрий калькулятор і порахуй два плюс два";
    f.conductor->phraseEnded({3});
    f.answer("done \"4\"\n");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(opened, QStringList{"Calculator"});
    EXPECT_TRUE(f.latest().texts[0].contains("Already done for it, do not repeat: open \"Calculator\" -> ok"));
}

// The second hand-over is worded differently, so this is not a plain comparison of texts. It
// returns the earlier result without a new turn, which the unchanged counts of brains and texts
// confirm.
TEST(Conductor, TheSameHandOverTwiceIsNotDoneTwice) {
    Fixture f;
    // The task is kept while the brain's turn is answered and only then run to its end, because
    // its result depends on that answer.
    auto first = f.conductor->handOver("відкрий нотатки та створи нову");
    f.answer("done \"Створив нотатку\"\n");
    EXPECT_EQ(test::run(std::move(first)), "Створив нотатку");
    auto again = test::run(f.conductor->handOver("створи нову нотатку в нотатках"));
    EXPECT_EQ(again, "nothing to do or say: it is done already: Створив нотатку");
    EXPECT_EQ(f.brains.size(), 1);
    EXPECT_EQ(f.latest().texts.size(), 1);

    // The owner speaks again in between: a new handover.
    f.conductor->voice(true);
    f.conductor->overhear("ще одну будь ласка");
    f.conductor->voice(false);
    // The same words that were just turned down. The owner's speech in between is what lets them
    // through to the brain.
    auto third = f.conductor->handOver("створи нову нотатку в нотатках");
    f.answer("done \"Ще одна\"\n");
    EXPECT_EQ(test::run(std::move(third)), "Ще одна");
}

// A text goes to writeNow and an absent one to sendNow. A successful write is reported back as
// nothing left to say, while the result of sending is passed on unchanged.
TEST(Conductor, AtOnceWritesAndSendsGoToTheKnownField) {
    Fixture f;
    QStringList calls;
    f.conductor->writeNow = [&](QString text) -> QCoro::Task<QString> {
        calls << "write " + text;
        co_return "ok, written";
    };
    f.conductor->sendNow = [&]() -> QCoro::Task<QString> {
        calls << "send";
        co_return "ok, sent";
    };
    EXPECT_EQ(test::run(f.conductor->atOnce(QString("привіт"))), "nothing to do or say: written");
    EXPECT_EQ(test::run(f.conductor->atOnce(std::nullopt)), "ok, sent");
    EXPECT_EQ(calls, (QStringList{"write привіт", "send"}));
    EXPECT_TRUE(f.brains.isEmpty());
    // What the live talk writes may be a password: the log has its length only.
    EXPECT_TRUE(f.logs.contains("at once: <6 characters> -> ok, written")) << f.logs.join('\n').toStdString();
    EXPECT_TRUE(f.logs.contains("at once: send -> ok, sent"));

    f.conductor->submit("що далі");
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    // The next request tells the brain what was done without it, here with the full text that the
    // log leaves out.
    EXPECT_TRUE(f.latest().texts[0].contains(
        "\n[note] since your last command this was done without you: wrote \"привіт\" into the open field; sent what "
        "was in the field"));
    f.answer("done\n");
    ASSERT_TRUE(f.idle());
}

// When the direct write fails, the text is wrapped in a request to the agent, and the caller gets
// the agent's final words instead of the failure. The wrapped request repeats the text, so its log
// line must hide it as well.
TEST(Conductor, AFailedAtOnceWriteGoesToTheAgent) {
    Fixture f;
    f.conductor->writeNow = [](QString) -> QCoro::Task<QString> { co_return "failed: no known field"; };
    auto result = f.conductor->atOnce(QString("привіт"));
    ASSERT_TRUE(spinUntil([&] { return !f.brains.isEmpty() && f.latest().live.has_value(); }));
    EXPECT_TRUE(f.latest().texts[0].startsWith("[request] Допиши в поле, про яке йдеться, після того, що там є: «привіт»"));
    f.answer("type \"привіт\"\ndone \"Дописав\"\n");
    EXPECT_EQ(test::run(std::move(result)), "Дописав");
    // Neither the hand-over nor the agent's typing puts the text into the log.
    for (const QString& line : f.logs)
        EXPECT_FALSE(line.contains("привіт")) << line.toStdString();
    EXPECT_TRUE(f.logs.contains("at once: <6 characters> -> failed: no known field"));
    EXPECT_TRUE(f.logs.contains("handed over: Допиши в поле, про яке йдеться, після того, що там є: «<6 characters>»"));
}

// Both entry points return a failure text at once and no brain is needed. The Fixture destructor
// stops listening a second time, so a repeated stop must be harmless.
TEST(Conductor, HandOverWhileSwitchedOff) {
    Fixture f;
    f.conductor->stopListening();
    EXPECT_EQ(test::run(f.conductor->handOver("щось")), "failed: switched off");
    EXPECT_EQ(test::run(f.conductor->atOnce(std::nullopt)), "failed: switched off");
}

// The number is taken from the end of the report's result and put into the owner's message. No
// turn is ever answered here, so reaching idle shows that the request did not wait for a model.
TEST(Conductor, TheQuickReportShowsTheNumber) {
    Fixture f;
    f.conductor->report = []() -> QCoro::Task<QString> { co_return "ok, sent to the makers, number 42"; };
    f.conductor->submit("надішли журнал розробникам");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.conductor->message(), "Надіслав журнал, номер 42");
    EXPECT_EQ(f.spoken, QStringList{"Надіслав журнал, номер 42"});
}

TEST(Conductor, TextTypedIntoASecretFieldNeverReachesTheLog) {
    Fixture f;
    // Marks field 4 as secret and leaves field 5 open. The is check comes first because the result
    // of as is dereferenced.
    f.conductor->isSecret = [](const Command& c) { return c.is<C::Type>() && c.as<C::Type>()->into == 4; };
    f.conductor->submit("увійди в пошту");
    f.answer("type 4 \"hunter2\"\ntype 5 \"me@example.com\"\ndone\n");
    ASSERT_TRUE(f.idle());
    EXPECT_EQ(f.body->performed.size(), 2);
    for (const auto& line : f.logs)
        EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
    // Proves that typed text is normally logged; without this the loop above would also pass if
    // typing were not logged at all.
    EXPECT_TRUE(f.logs.join("\n").contains("me@example.com"));
}

} // namespace
} // namespace tuvela
