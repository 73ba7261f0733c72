#include "Assistant/CodexBrain.h"
#include "BrainDoubles.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

class CodexBrainTest : public ::testing::Test {
protected:
    // Returns the start's error instead of asserting, because one test expects the start to fail.
    // It can be called again within a test: the brain is replaced, and another logName keeps the
    // first agent's lines out of the later searches.
    std::optional<QString> make(std::shared_ptr<Clock> withClock = Clock::system(), QMap<QString, QString> extra = {},
                                BrainTiming timing = {}, QString logName = "log") {
        log = dir.path() + "/" + logName;
        extra.insert("FAKE_AGENT_ARGS", dir.path() + "/args");
        said = dir.path() + "/" + logName + "-said";
        extra.insert("FAKE_AGENT_SAID", said);
        brain = std::make_shared<CodexBrain>("gpt-6.1-terra", Effort::medium, "Be brief.",
                                             test::fakeAgent("codex", log, CodexBrain::arguments(), extra), withClock, timing);
        brain->setOnTokens(tokens.sink());
        return test::startBrain(*brain);
    }
    std::shared_ptr<test::Reading> answer(const QString& text, std::optional<QByteArray> jpeg = std::nullopt) {
        auto reading = test::startReading(brain->turn(text, jpeg));
        EXPECT_TRUE(spinUntil([&] { return reading->ended; })) << text.toStdString();
        return reading;
    }
    QTemporaryDir dir;
    // Waits until the brain has the stand-in's answer to a muted turn, and so all it said: the
    // call's time limit no longer sleeps, only the watchdog does.
    void accepted(test::ManualClock& clock) {
        // This file alone is not enough: it shows that the agent wrote the line, not that the
        // brain has read it. The count of sleepers shows the second.
        ASSERT_TRUE(spinUntil([&] { return !test::linesWith(said, "method", "turn/started").empty(); }));
        ASSERT_TRUE(spinUntil([&] { return clock.sleepers() == 1; })) << clock.sleepers();
    }
    QString log, said;
    test::TokenLog tokens;
    std::shared_ptr<CodexBrain> brain;
};

TEST(CodexBrainArguments, AppServerArguments) {
    QStringList expected{"app-server", "-c", "mcp_servers={}", "-c", "web_search=\"live\"", "-c", "features.apps=false",
                         "-c", "features.plugins=false", "-c", "features.shell_tool=false"};
    EXPECT_EQ(CodexBrain::arguments(), expected);
    // The quotes belong to the argument: web_search= is 11 characters and "live" with its quotes
    // 6, together 17. No shell stands between to strip them.
    EXPECT_EQ(CodexBrain::arguments()[4].size(), 17);
}

TEST_F(CodexBrainTest, GreetsOpensAThreadAndHoldsAConversation) {
    ASSERT_EQ(make(), std::nullopt);
    auto lines = test::readLog(log);
    // A request, a notice and a request. The notice in the middle has no id, so no answer to it is
    // awaited.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Json({{"id", 1}, {"method", "initialize"},
                              {"params", {{"clientInfo", {{"name", "tuvela"}, {"title", "Tuvela"}, {"version", "0"}}}}}}));
    EXPECT_EQ(lines[1], Json({{"method", "initialized"}}));
    EXPECT_EQ(lines[2]["params"], Json({{"model", "gpt-6.1-terra"}, {"ephemeral", true}, {"sandbox", "read-only"},
                                        {"approvalPolicy", "never"}, {"serviceTier", "priority"}, {"baseInstructions", "Be brief."}}));
    EXPECT_FALSE(lines[2].contains("jsonrpc"));

    QByteArray jpeg = test::fakeJpeg(300000);
    auto first = answer("look at this", jpeg);
    EXPECT_EQ(first->error, std::nullopt);
    EXPECT_EQ(first->text(), "Turn 1 jpeg 300000\n") << "a reasoning item ends no line";
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    EXPECT_EQ(tokens.last(), Tokens(18, 12, 7));
    auto second = answer("and now?");
    EXPECT_EQ(second->text(), "Turn 2\n");

    auto turns = test::linesWith(log, "method", "turn/start");
    ASSERT_EQ(turns.size(), 2u);
    const Json& input = turns[0]["params"]["input"];
    ASSERT_EQ(input.size(), 2u);
    // The text comes before the picture here, the reverse of the order in the Claude messages.
    EXPECT_EQ(input[0], Json({{"type", "text"}, {"text", "look at this"}}));
    EXPECT_EQ(input[1]["type"], "image");
    std::string url = input[1]["url"];
    ASSERT_TRUE(url.rfind("data:image/jpeg;base64,", 0) == 0);
    // The prefix is 23 characters long, so what remains is base64 alone.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(url.substr(23))), jpeg);
    EXPECT_EQ(turns[0]["params"]["threadId"], "thread-1");
    EXPECT_EQ(turns[0]["params"]["effort"], "medium");
    EXPECT_EQ(turns[1]["params"]["input"].size(), 1u);
}

// A request from the agent must be answered under its own id, here a string and not a number. The
// code -32601 is JSON-RPC's "method not found". Refusing does not fail the turn, which still ends
// with its normal text.
TEST_F(CodexBrainTest, ServerRequestsAreRefused) {
    ASSERT_EQ(make(), std::nullopt);
    auto reading = answer("ask first");
    EXPECT_EQ(reading->text(), "Turn 1\n");
    ASSERT_TRUE(spinUntil([&] { return !test::linesWith(log, "id", "srv-1").empty(); }));
    EXPECT_EQ(test::linesWith(log, "id", "srv-1")[0], Json({{"id", "srv-1"}, {"error", {{"code", -32601}, {"message", "not supported"}}}}));
}

TEST_F(CodexBrainTest, InterruptedTurnNeverReachesTheNextAnswer) {
    ASSERT_EQ(make(), std::nullopt);
    {
        // Nothing calls cancel() in this test: leaving the block destroys the stream, and that
        // alone must send the interrupt.
        Chunks stream = brain->turn("slow", std::nullopt);
        auto first = test::run([](Chunks& s) -> QCoro::Task<QString> {
            auto next = s.next();
            auto chunk = co_await next;
            QString got = chunk ? *chunk : QString();
            co_return got;
        }(stream));
        EXPECT_EQ(first, "Thinking hard");
    }
    ASSERT_TRUE(spinUntil([&] { return !test::linesWith(log, "method", "turn/interrupt").empty(); }));
    auto interrupt = test::linesWith(log, "method", "turn/interrupt")[0];
    // The interrupt has to name the turn, so the brain must have kept the id the agent gave it.
    EXPECT_EQ(interrupt["params"], Json({{"threadId", "thread-1"}, {"turnId", "turn-1"}}));
    auto next = answer("again");
    EXPECT_EQ(next->error, std::nullopt);
    EXPECT_EQ(next->text(), "Turn 1\n");
}

TEST_F(CodexBrainTest, FailuresReachTheReader) {
    ASSERT_EQ(make(), std::nullopt);
    // The refused turn goes first because it leaves the program running; the next one ends it.
    EXPECT_EQ(answer("error")->error, "Сервіс Codex відхилив запит: спробуй ще раз трохи згодом");
    EXPECT_EQ(answer("die")->error, "Модель відключилась: код 3. Повтори прохання — я запущу її знову");
    EXPECT_FALSE(brain->isAlive());
}

// Turns name their thread, so an answer without a thread id must end the start with an error and
// not surface at the first turn.
TEST_F(CodexBrainTest, ThreadWithoutAnIdFailsTheStart) {
    EXPECT_EQ(make(Clock::system(), {{"FAKE_NO_THREAD", "1"}}), "Codex не відкрив сеанс");
}

// Two limits are covered. A turn/start that gets no answer fails once 30 seconds have passed; a
// turn that was accepted and then falls silent is left to the watchdog, which waits longer.
TEST_F(CodexBrainTest, UnansweredTurnTimesOutAndSilenceIsGivenUp) {
    auto clock = std::make_shared<test::ManualClock>();
    ASSERT_EQ(make(clock), std::nullopt);
    auto unanswered = test::startReading(brain->turn("silent", std::nullopt));
    // Time may move only after the request has gone out; a jump made earlier could pass before the
    // limit began to run.
    ASSERT_TRUE(spinUntil([&] { return !test::linesWith(log, "method", "turn/start").empty(); }));
    clock->advance(30s);
    ASSERT_TRUE(spinUntil([&] { return unanswered->ended; }));
    EXPECT_EQ(unanswered->error, "модель не відповідає");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));

    ASSERT_EQ(make(clock, {}, {}, "second"), std::nullopt);
    auto mute = test::startReading(brain->turn("mute", std::nullopt));
    accepted(*clock);
    const int waiting = clock->sleepers();
    // 89 seconds stay just under the watchdog's ninety, and the two added below make 91. The clock
    // already stood at 30 from the first half, so silence is measured from the agent's last words
    // and not from zero.
    clock->advance(89s);
    // The watchdog has looked once it sleeps again; had it given up, it would not.
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() == waiting || mute->ended; }));
    EXPECT_FALSE(mute->ended);
    clock->advance(2s);
    ASSERT_TRUE(spinUntil([&] { return mute->ended; }));
    EXPECT_EQ(mute->error, "модель не відповідає");
}

TEST_F(CodexBrainTest, TurnThatNeverCompletesBlocksTheNextForTwoSeconds) {
    auto clock = std::make_shared<test::ManualClock>();
    BrainTiming timing;
    // With its next look an hour away, the watchdog cannot end the stuck turn first, and the
    // clock's sleepers stay predictable.
    timing.watchdogTick = 1h;
    ASSERT_EQ(make(clock, {}, timing), std::nullopt);
    auto stuck = test::startReading(brain->turn("mute", std::nullopt));
    accepted(*clock);
    auto next = test::startReading(brain->turn("hello", std::nullopt));
    auto passed = 0ms;
    // The new turn looks every 50 ms for the end of the old one, so two seconds are at least 40
    // steps; the 10 second bound stops a loop that would never end.
    while (!next->ended && passed < 10s) {
        spinUntil([&] { return next->ended; }, 5);
        if (next->ended)
            break;
        clock->advance(50ms);
        passed += 50ms;
    }
    ASSERT_TRUE(next->ended);
    EXPECT_GE(passed, 2000ms);
    EXPECT_EQ(next->error, "попередній запит не завершився");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

} // namespace
} // namespace tuvela
