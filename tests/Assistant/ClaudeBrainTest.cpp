#include "Assistant/ClaudeBrain.h"
#include "BrainDoubles.h"
#include "Kernel/Places.h"
#include "support/ManualClock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

class ClaudeBrainTest : public ::testing::Test {
protected:
    // The token sink is set before the start, so no report can come too early for it. The
    // assertion leaves only this function, so a test goes on after a failed start.
    void make(std::shared_ptr<Clock> withClock = Clock::system(), BrainTiming timing = {}) {
        log = dir.path() + "/log";
        auto launch = test::fakeAgent("claude", log, ClaudeBrain::arguments("claude-sonnet-5-6", Effort::high, "Be brief."),
                                      {{"FAKE_AGENT_ARGS", dir.path() + "/args"}});
        brain = std::make_shared<ClaudeBrain>(launch, withClock, timing);
        brain->setOnTokens(tokens.sink());
        ASSERT_EQ(test::startBrain(*brain), std::nullopt);
    }
    // Suits turns that end by themselves. A turn that ends only when the clock is moved has to be
    // opened with startReading, or this would wait in vain.
    std::shared_ptr<test::Reading> answer(const QString& text, std::optional<QByteArray> jpeg = std::nullopt) {
        auto reading = test::startReading(brain->turn(text, jpeg));
        EXPECT_TRUE(spinUntil([&] { return reading->ended; })) << text.toStdString();
        return reading;
    }
    QTemporaryDir dir;
    QString log;
    test::TokenLog tokens;
    std::shared_ptr<ClaudeBrain> brain;
};

TEST(ClaudeBrainArguments, CommandLineHasTheTwentyOneArguments) {
    // The empty string after --setting-sources is an argument of its own and one of the 21;
    // without it the next option would be taken as the value.
    QStringList expected{"-p", "--model", "claude-opus-5-6", "--effort", "xhigh", "--input-format", "stream-json",
                         "--output-format", "stream-json", "--include-partial-messages", "--verbose", "--tools",
                         "WebSearch,WebFetch", "--allowedTools", "WebSearch,WebFetch", "--strict-mcp-config",
                         "--setting-sources", "", "--no-session-persistence", "--system-prompt", "Rules."};
    EXPECT_EQ(ClaudeBrain::arguments("claude-opus-5-6", Effort::xhigh, "Rules."), expected);
}

TEST(ClaudeBrainArguments, LongSystemPromptGoesThroughAPrivateFile) {
    // Linux limits a single program argument to 131,072 bytes, so a prompt of this size cannot go
    // on the command line there.
    QString longPrompt = QString(70000, QChar(0x0457)); // 140,000 bytes in UTF-8
    auto remote = ClaudeBrain::make("claude-sonnet-5-6", Effort::low, "box", "short");
    EXPECT_NE(remote, nullptr);

    const char* saved = std::getenv("PATH");
    QTemporaryDir bin;
    QFile tool(bin.path() + "/claude");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    ::setenv("PATH", bin.path().toUtf8().constData(), 1);
    Launch::forget();
    auto local = ClaudeBrain::make("claude-sonnet-5-6", Effort::low, "", longPrompt);
    ::setenv("PATH", saved, 1);
    Launch::forget();
    ASSERT_NE(local, nullptr);
    // The file is named where the prompt stood; it holds the prompt and only its owner reads it.
    QDir temp(*privateTemp());
    auto files = temp.entryList({"system-prompt-*"}, QDir::Files);
    // The remote brain is still alive here, so a single match also shows that its short prompt
    // made no file.
    ASSERT_EQ(files.size(), 1);
    QFile file(temp.filePath(files[0]));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), longPrompt);
    file.close();
    // local holds the only reference, so the brain is destroyed at this point and the directory
    // can be checked at once.
    local.reset();
    EXPECT_TRUE(temp.entryList({"system-prompt-*"}, QDir::Files).isEmpty()) << "the brain removes its file";
}

TEST_F(ClaudeBrainTest, ConversationStreamsAnswersWithPicturesAndTokens) {
    make();
    QFile args(dir.path() + "/args");
    ASSERT_TRUE(spinUntil([&] { return args.size() > 0; }));

    // In base64 the 300,000 bytes become 400,000 characters, more than a Linux pipe holds by
    // default (65,536 bytes), so the message cannot go through in one piece.
    QByteArray jpeg = test::fakeJpeg(300000);
    auto first = answer("look at this", jpeg);
    EXPECT_EQ(first->error, std::nullopt);
    EXPECT_EQ(first->text(), "Turn 1 jpeg 300000\n");
    // Several chunks show that text is passed on as it arrives and not joined at the end.
    EXPECT_GE(first->chunks.size(), 3);
    // Tokens are waited for separately, since the end of the reading does not promise that the
    // report is already in.
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    EXPECT_EQ(tokens.last(), Tokens(12, 5, 7));

    auto second = answer("and now?");
    EXPECT_EQ(second->text(), "Turn 2\n");
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 2; }));

    auto users = test::linesWith(log, "type", "user");
    ASSERT_EQ(users.size(), 2u);
    const Json& withPicture = users[0]["message"]["content"];
    ASSERT_EQ(withPicture.size(), 2u);
    EXPECT_EQ(withPicture[0]["type"], "image");
    EXPECT_EQ(withPicture[0]["source"]["media_type"], "image/jpeg");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(withPicture[0]["source"]["data"])), jpeg);
    EXPECT_EQ(withPicture[1], Json({{"type", "text"}, {"text", "look at this"}}));
    EXPECT_EQ(users[1]["message"]["content"].size(), 1u);
    EXPECT_TRUE(brain->isAlive());
    // Splitting text that ends in a newline leaves an empty last piece, which is why an empty
    // string is appended to the expected arguments.
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n'),
              ClaudeBrain::arguments("claude-sonnet-5-6", Effort::high, "Be brief.") << "");
}

TEST_F(ClaudeBrainTest, InterruptDropsTheRestAndEstimatesTheTokens) {
    make();
    {
        Chunks stream = brain->turn("slow", std::nullopt);
        // Takes one chunk and leaves the rest unread. The stream is passed as a parameter and not
        // captured, because a coroutine keeps its parameters in its frame but not the lambda's
        // captures.
        auto text = test::run([](Chunks& s) -> QCoro::Task<QString> {
            auto chunk = co_await s.next();
            QString got = chunk ? *chunk : QString();
            co_return got;
        }(stream));
        EXPECT_EQ(text, "Thinking hard");
        // The second cancel() and the end of the stream's scope must send nothing more: one
        // control_request is expected in all.
        brain->cancel();
        brain->cancel();
    }
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    // "Thinking hard late" is 18 characters never counted by the program: 6 tokens.
    EXPECT_EQ(tokens.last(), Tokens(12, 5, 6));
    auto interrupts = test::linesWith(log, "type", "control_request");
    ASSERT_EQ(interrupts.size(), 1u);
    EXPECT_EQ(interrupts[0]["request"], Json({{"subtype", "interrupt"}}));
    QString id = QString::fromStdString(interrupts[0]["request_id"]);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();

    // The interrupted turn leaves no trace: neither its late text nor a step in the agent's count,
    // which still says Turn 1.
    auto next = answer("again");
    EXPECT_EQ(next->text(), "Turn 1\n");
}

TEST_F(ClaudeBrainTest, FailuresReachTheReader) {
    make();
    auto failed = answer("error");
    EXPECT_EQ(failed->error, "Сервіс Claude відхилив запит: спробуй ще раз трохи згодом");
    // A refused turn reports its tokens too, and the program stays up to take the next turn.
    ASSERT_TRUE(spinUntil([&] { return tokens.size() == 1; }));
    auto died = answer("die");
    EXPECT_EQ(died->error, "Модель відключилась: код 3. Повтори прохання — я запущу її знову");
    EXPECT_FALSE(brain->isAlive());
}

TEST_F(ClaudeBrainTest, SilentProgramIsGivenUpAfterNinetySeconds) {
    auto clock = std::make_shared<test::ManualClock>();
    make(clock);
    // A whole turn first, so that the program's first line is read before time moves: read
    // after the jump, it would count as the program speaking then.
    auto first = test::startReading(brain->turn("hello", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return first->ended; }));
    auto reading = test::startReading(brain->turn("silent", std::nullopt));
    // The new turn may wait a look for the first one's result: the clock moves a look at a time
    // until the program has the new turn.
    auto passed = 0ms;
    // At most 200 steps of 50 ms, or 10 seconds of clock time. Each step first waits a little in
    // real time, so that the agent can log the turn before more clock time is spent.
    for (int look = 0; look < 200 && test::linesWith(log, "type", "user").size() < 2; ++look) {
        spinUntil([&] { return test::linesWith(log, "type", "user").size() >= 2; }, 20);
        clock->advance(50ms);
        passed += 50ms;
    }
    ASSERT_TRUE(spinUntil([&] { return test::linesWith(log, "type", "user").size() >= 2; }));
    // Taken while the watchdog sleeps, to recognise later that it has gone back to sleep. If 100
    // ms have passed by now, the jump is 89.9 s and lands exactly on the limit, which must not yet
    // end the turn.
    const int waiting = clock->sleepers();
    // Ninety seconds since the program last spoke (the first turn's end).
    clock->advance(90s - passed);
    // The watchdog has looked once it sleeps again; had it given up, it would not.
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() == waiting || reading->ended; }));
    EXPECT_FALSE(reading->ended);
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return reading->ended; }));
    EXPECT_EQ(reading->error, "модель не відповідає");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

TEST_F(ClaudeBrainTest, TurnThatNeverFinishesBlocksTheNextForThreeSeconds) {
    auto clock = std::make_shared<test::ManualClock>();
    BrainTiming timing;
    timing.watchdogTick = 1h; // the watchdog stays asleep while the looks are counted
    make(clock, timing);
    // Begun (its first text is in), then never finished: nothing interrupts it here.
    auto stuck = test::startReading(brain->turn("slow", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return !stuck->chunks.isEmpty(); }));
    auto next = test::startReading(brain->turn("hello", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return stuck->ended; }));
    EXPECT_EQ(stuck->error, std::nullopt) << "a new turn ends the old answer normally";
    // Time moves in steps of one look until the new turn gives up: not before 60 looks.
    auto passed = 0ms;
    // The 10 second bound ends the loop if the brain never gives up. The short real wait lets it
    // react to one step before the next is counted.
    while (!next->ended && passed < 10s) {
        spinUntil([&] { return next->ended; }, 5);
        if (next->ended)
            break;
        clock->advance(50ms);
        passed += 50ms;
    }
    ASSERT_TRUE(next->ended);
    // A lower bound only: a step can go by while the brain is not yet asleep again, so more than
    // 60 steps may be needed.
    EXPECT_GE(passed, 3000ms);
    EXPECT_EQ(next->error, "попередній запит не завершився");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

// A program that cannot be run is reported by the start itself and not by the first turn.
TEST(ClaudeBrainStart, MissingProgramFailsTheStart) {
    auto brain = std::make_shared<ClaudeBrain>(Launch{"/nonexistent/claude", {}, {}, "/tmp"});
    EXPECT_TRUE(test::startBrain(*brain).has_value());
    EXPECT_FALSE(brain->isAlive());
}

} // namespace
} // namespace tuvela
