#include "Assistant/ACPBrain.h"
#include "BrainDoubles.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

class ACPBrainTest : public ::testing::Test {
protected:
    std::optional<QString> make(std::shared_ptr<Clock> withClock = Clock::system(), QMap<QString, QString> extra = {}) {
        log = dir.path() + "/log";
        brain = std::make_shared<ACPBrain>(test::fakeAgent("acp", log, {"acp"}, extra), "gemini-4-neon-high", "Rules.", withClock);
        brain->setOnTokens(tokens.sink());
        return test::startBrain(*brain);
    }
    std::shared_ptr<test::Reading> answer(const QString& text, std::optional<QByteArray> jpeg = std::nullopt) {
        auto reading = test::startReading(brain->turn(text, jpeg));
        EXPECT_TRUE(spinUntil([&] { return reading->ended; })) << text.toStdString();
        return reading;
    }
    std::vector<Json> replies(int id) {
        std::vector<Json> found;
        for (auto& line : test::readLog(log))
            if (line.value("id", Json()) == id && !line.contains("method"))
                found.push_back(line);
        return found;
    }
    QTemporaryDir dir;
    QString log;
    test::TokenLog tokens;
    std::shared_ptr<ACPBrain> brain;
};

TEST(ACPBrainNotes, NotesHaveTheirLengths) {
    EXPECT_EQ(ACPBrain::coordinateNote.size(), 255);
    EXPECT_EQ(ACPBrain::toolsNote.size(), 63);
}

TEST_F(ACPBrainTest, OpensASessionAndIntroducesItselfOnce) {
    ASSERT_EQ(make(), std::nullopt) << "a refused model choice does not fail the start";
    EXPECT_TRUE(brain->thousandths());
    auto lines = test::readLog(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Json({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                              {"params", {{"protocolVersion", 1}, {"clientCapabilities", Json::object()},
                                          {"clientInfo", {{"name", "tuvela"}, {"version", "0"}}}}}}));
    EXPECT_EQ(lines[1]["method"], "session/new");
    EXPECT_EQ(lines[1]["params"]["mcpServers"], Json::array());
    EXPECT_EQ(lines[2]["params"], Json({{"sessionId", "session-1"}, {"modelId", "gemini-4-neon-high"}}));

    QByteArray jpeg = test::fakeJpeg(300000);
    auto first = answer("look at this", jpeg);
    EXPECT_EQ(first->error, std::nullopt);
    EXPECT_EQ(first->text(), "Turn 1 jpeg 300000") << "thoughts are not the answer";
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    EXPECT_EQ(tokens.last(), Tokens(23, 4, 6));
    auto second = answer("and now?");
    EXPECT_EQ(second->text(), "Turn 2");

    auto prompts = test::linesWith(log, "method", "session/prompt");
    ASSERT_EQ(prompts.size(), 2u);
    const Json& blocks = prompts[0]["params"]["prompt"];
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["type"], "image");
    EXPECT_EQ(blocks[0]["mimeType"], "image/jpeg");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(blocks[0]["data"])), jpeg);
    EXPECT_EQ(QString::fromStdString(blocks[1]["text"]), "Rules." + ACPBrain::coordinateNote + ACPBrain::toolsNote + "look at this");
    EXPECT_EQ(prompts[1]["params"]["prompt"], Json::array({Json{{"type", "text"}, {"text", "and now?"}}}));
}

TEST_F(ACPBrainTest, OnlyWebToolsAreAllowed) {
    ASSERT_EQ(make(), std::nullopt);
    EXPECT_EQ(answer("ask first")->text(), "Turn 1");
    // Each reply is written on its own: they may arrive in any order.
    ASSERT_TRUE(spinUntil([&] { return !replies(100).empty() && !replies(101).empty() && !replies(102).empty(); }));
    EXPECT_EQ(replies(100)[0]["result"], Json({{"outcome", {{"outcome", "selected"}, {"optionId", "yes"}}}}));
    EXPECT_EQ(replies(101)[0]["result"], Json({{"outcome", {{"outcome", "cancelled"}}}}));
    EXPECT_EQ(replies(102)[0], Json({{"jsonrpc", "2.0"}, {"id", 102}, {"error", {{"code", -32601}, {"message", "not supported"}}}}));
}

TEST_F(ACPBrainTest, CancelDropsTheRestButCountsTheTokens) {
    ASSERT_EQ(make(), std::nullopt);
    {
        Chunks stream = brain->turn("slow", std::nullopt);
        auto first = test::run([](Chunks& s) -> QCoro::Task<QString> {
            auto next = s.next();
            auto chunk = co_await next;
            QString got = chunk ? *chunk : QString();
            co_return got;
        }(stream));
        EXPECT_EQ(first, "Thinking hard");
    }
    brain->cancel();
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    ASSERT_EQ(test::linesWith(log, "method", "session/cancel").size(), 1u);
    EXPECT_EQ(test::linesWith(log, "method", "session/cancel")[0]["params"], Json({{"sessionId", "session-1"}}));
    auto next = answer("again");
    EXPECT_EQ(next->text(), "Turn 1");
}

TEST_F(ACPBrainTest, FailuresReachTheReader) {
    ASSERT_EQ(make(), std::nullopt);
    EXPECT_EQ(answer("error")->error, "Сервіс Gemini відхилив запит: спробуй ще раз трохи згодом");
    EXPECT_EQ(answer("nousage")->error, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    EXPECT_EQ(tokens.last(), Tokens(0, 0, 0));
    EXPECT_EQ(answer("die")->error, "Модель відключилась: код 3. Повтори прохання — я запущу її знову");
    EXPECT_FALSE(brain->isAlive());
}

TEST_F(ACPBrainTest, SessionWithoutAnIdFailsTheStart) {
    EXPECT_EQ(make(Clock::system(), {{"FAKE_NO_SESSION", "1"}}), "Gemini не відкрив сеанс");
}

TEST_F(ACPBrainTest, UnansweredGreetingTimesOut) {
    auto clock = std::make_shared<test::ManualClock>();
    log = dir.path() + "/log";
    brain = std::make_shared<ACPBrain>(test::fakeAgent("acp", log, {"acp"}, {{"FAKE_NO_INIT", "1"}}), "m", "s", clock);
    std::optional<QString> error;
    bool done = false;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            QCoro::Task<void> starting = brain->start();
            co_await std::move(starting);
        } catch (...) {
            error = describe(std::current_exception());
        }
        done = true;
    };
    auto running = task();
    ASSERT_TRUE(spinUntil([&] { return test::readLog(log).size() == 1; }));
    clock->advance(30s);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(error, "модель не відповідає");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

TEST_F(ACPBrainTest, SilentAgentIsGivenUpAfterNinetySeconds) {
    auto clock = std::make_shared<test::ManualClock>();
    ASSERT_EQ(make(clock), std::nullopt);
    auto reading = test::startReading(brain->turn("silent", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return !test::linesWith(log, "method", "session/prompt").empty(); }));
    clock->advance(91s);
    ASSERT_TRUE(spinUntil([&] { return reading->ended; }));
    EXPECT_EQ(reading->error, "модель не відповідає");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

} // namespace
} // namespace tuvela
