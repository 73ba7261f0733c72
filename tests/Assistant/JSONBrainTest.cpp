/*
 * Drives the common part of the JSON-line brains against a scripted child process: matching
 * answers to calls, time-outs, the child's death and the life of an answer stream. CoreBrain adds
 * just enough dialect to open a stream and to feed chunks back from received. The fixture starts a
 * new child for each test, which logs the lines it is sent, so a test can wait until a line has
 * really arrived. Time moves only when a test advances the manual clock, and spinUntil waits for
 * the effects that follow.
 */
#include "Assistant/JSONBrain.h"
#include "BrainDoubles.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// The core with the smallest dialect: a turn writes {"method":"chunks"} and the stand-in answers
// with {"chunk":…} lines and, when asked, {"end":true}.
class CoreBrain final : public JSONBrain {
public:
    using JSONBrain::JSONBrain;
    // Atomic, as requests is kept under seenLock, so that a test can read what the brain's
    // callbacks record whichever thread they run on.
    std::atomic<int> cancels{0};
    std::mutex seenLock;
    // Messages that carry a method and were not taken as answers, in order of arrival.
    std::vector<Json> requests;

    QCoro::Task<void> start() override {
        startChild();
        co_return;
    }
    // The lambda holds self so that the brain lives as long as the sending may need it. The brain
    // must therefore be owned by a shared_ptr, or shared_from_this throws. The picture is ignored.
    Chunks turn(const QString& text, const std::optional<QByteArray>&) override {
        auto self = std::static_pointer_cast<CoreBrain>(shared_from_this());
        return openStream([self, text](Current current) { return self->send(text, current); });
    }
    // The turn's text is itself JSON and becomes the parameters: {"pieces":["a"]} is sent as
    // {"method":"chunks","params":{"pieces":["a"]}}. The message has no id, so its reply comes as
    // chunk lines and not as an answer to a call.
    QCoro::Task<void> send(QString text, Current) {
        Json params = Json::parse(text.toStdString());
        Json message = {{"method", "chunks"}, {"params", params}};
        co_await write(message);
    }
    void cancel() override { ++cancels; }
    // Answers to calls must be taken out first; what is left is told apart by its key, and an
    // object with none of the three keys is dropped.
    void received(const Json& object) override {
        if (takeAnswer(object))
            return;
        if (object.contains("chunk"))
            emitText(QString::fromStdString(object["chunk"].get<std::string>()));
        else if (object.contains("end"))
            endStream();
        else if (object.contains("method")) {
            std::lock_guard guard(seenLock);
            requests.push_back(object);
        }
    }
    QCoro::Task<Json> ask(QString method, Json params = Json::object(), std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
        Json result = co_await call(method, params, Json::object(), timeout);
        co_return result;
    }
};

// Once done is true, exactly one of result and error is set. Done is written last, so a test that
// waits for it can read the others.
struct Outcome {
    std::optional<Json> result;
    std::optional<QString> error;
    bool done = false;
};

// Catches every exception, because ask drops the task and nobody else would hear of it. The
// arguments are taken by value and the outcome is shared, so they outlive the caller's frame while
// the call is suspended.
QCoro::Task<void> askInto(std::shared_ptr<CoreBrain> brain, QString method, Json params,
                          std::optional<std::chrono::nanoseconds> timeout, std::shared_ptr<Outcome> outcome) {
    try {
        Json result = co_await brain->ask(method, params, timeout);
        outcome->result = result;
    } catch (...) {
        outcome->error = describe(std::current_exception());
    }
    outcome->done = true;
}

class JSONBrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = dir.path() + "/log";
        brain = std::make_shared<CoreBrain>(test::fakeAgent("core", log), clock, BrainTiming{});
        ASSERT_EQ(test::startBrain(*brain), std::nullopt);
    }
    // Returns while the call may still be open: a QCoro task starts running at once and goes on
    // after its handle is dropped.
    std::shared_ptr<Outcome> ask(QString method, Json params = Json::object(),
                                 std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
        auto outcome = std::make_shared<Outcome>();
        askInto(brain, method, params, timeout, outcome);
        return outcome;
    }
    // Waits for either ending, so a call that fails also counts as answered and its error is left
    // for the test to check.
    std::shared_ptr<Outcome> answered(QString method, Json params = Json::object()) {
        auto outcome = ask(method, params);
        EXPECT_TRUE(spinUntil([&] { return outcome->done; })) << method.toStdString();
        return outcome;
    }
    // Declared before the brain and so destroyed after it: the log's folder outlasts the brain
    // that was given its path.
    QTemporaryDir dir;
    QString log;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<CoreBrain> brain;
};

// An error without words of its own gets the general text, and an error of an odd shape counts as
// an empty result. During "ask" the child sends a question of its own, which must land in requests
// and leave the call open for its real answer.
TEST_F(JSONBrainTest, AnswersAreMatchedToCallsNumberedFromOne) {
    struct Case {
        QString method;
        std::optional<Json> result;
        std::optional<QString> error;
    } cases[] = {
        {"echo", Json{{"x", 1}}, std::nullopt},
        {"fail", std::nullopt, "зламалося"},
        {"failBare", std::nullopt, "помилка моделі"},
        {"oddError", Json::object(), std::nullopt},
        {"ask", Json{{"asked", true}}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto outcome = answered(c.method, Json{{"x", 1}});
        EXPECT_EQ(outcome->result, c.result) << c.method.toStdString();
        EXPECT_EQ(outcome->error, c.error) << c.method.toStdString();
    }
    auto lines = test::readLog(log);
    ASSERT_EQ(lines.size(), 5u);
    // Ids run from 1 to 5 in the order of the calls, failed ones included.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["id"], i + 1);
    std::lock_guard guard(brain->seenLock);
    ASSERT_EQ(brain->requests.size(), 1u) << "a message with an id and a method is a request, not an answer";
    EXPECT_EQ(brain->requests[0]["method"], "client/question");
}

// The call's line must be in the log before the clock moves, so that the 30 seconds are measured
// from a call already made. At 29 seconds the number of sleepers has not changed, so nobody was
// woken; one more second reaches the limit.
TEST_F(JSONBrainTest, CallNotAnsweredInTimeFailsAndStopsTheChild) {
    auto outcome = ask("never", Json::object(), 30s);
    ASSERT_TRUE(spinUntil([&] { return test::readLog(log).size() == 1; }));
    const int waiting = clock->sleepers();
    clock->advance(29s);
    EXPECT_EQ(clock->sleepers(), waiting) << "the time-out came early";
    EXPECT_FALSE(outcome->done);
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "модель не відповідає");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

// The two log lines are the turn and the call. The time-out stops the child, and the open stream
// must report that cause; only a call made afterwards is told of the exit itself.
TEST_F(JSONBrainTest, AnswerOpenWhenATimeOutStopsTheChildFailsWithTheTimeOut) {
    auto reading = test::startReading(brain->turn(R"({"pieces":["a"]})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return reading->chunks.size() == 1; }));
    auto outcome = ask("never", Json::object(), 30s);
    ASSERT_TRUE(spinUntil([&] { return test::readLog(log).size() == 2; }));
    clock->advance(30s);
    ASSERT_TRUE(spinUntil([&] { return reading->ended && outcome->done; }));
    EXPECT_EQ(reading->error, "модель не відповідає") << "not the exit that the stop caused";
    EXPECT_FALSE(brain->isAlive());
    EXPECT_EQ(answered("echo")->error, "Модель відключилась: код 15. Повтори прохання — я запущу її знову");
}

// The first call succeeds, and then the child closes its input and exits. The second call may meet
// the failed write before the exit is known, so it has to stay open until the exit code can be
// told.
TEST_F(JSONBrainTest, ACallWhoseWriteFailsWaitsForTheEndThatSaysWhy) {
    ASSERT_EQ(answered("closeInputThenDie")->error, std::nullopt);
    // Written into a closed input: the owner hears why the child went, not the failed write.
    EXPECT_EQ(answered("echo")->error, "Модель відключилась: код 3. Повтори прохання — я запущу її знову");
}

// A waiting call, an open stream and a later call all get the same text with the exit code. For a
// turn after the death, only the fact that it fails is fixed here, not its words.
TEST_F(JSONBrainTest, DeathFailsEverythingWaitingAndEveryLaterCall) {
    auto pending = ask("never");
    auto reading = test::startReading(brain->turn(R"({"pieces":["a"]})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return reading->chunks.size() == 1; }));
    ask("die");
    ASSERT_TRUE(spinUntil([&] { return pending->done && reading->ended; }));
    const QString message = "Модель відключилась: код 3. Повтори прохання — я запущу її знову";
    EXPECT_EQ(pending->error, message);
    EXPECT_EQ(reading->error, message);
    EXPECT_FALSE(brain->isAlive());

    auto linesBefore = test::readLog(log).size();
    auto later = answered("echo");
    EXPECT_EQ(later->error, message);
    EXPECT_EQ(test::readLog(log).size(), linesBefore) << "nothing is written to a dead child";
    auto afterDeath = test::startReading(brain->turn(R"({"pieces":["a"]})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return afterDeath->ended; }));
    EXPECT_TRUE(afterDeath->error.has_value());
}

// The first answer is never given an end line, so only the opening of the second turn can end it.
// It ends without an error, keeps its two chunks and gets none of the second's.
TEST_F(JSONBrainTest, NewTurnEndsThePreviousAnswerNormally) {
    auto first = test::startReading(brain->turn(R"({"pieces":["a","b"]})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return first->chunks.size() == 2; }));
    auto second = test::startReading(brain->turn(R"({"pieces":["c"],"end":true})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return first->ended && second->ended; }));
    EXPECT_EQ(first->chunks, (QStringList{"a", "b"}));
    EXPECT_EQ(first->error, std::nullopt);
    EXPECT_EQ(second->chunks, QStringList{"c"});
    EXPECT_EQ(brain->cancels, 0) << "the brain ending a stream is not a cancellation";
}

// Leaving the block destroys the unread stream, which must call cancel before the next line runs.
// The second stream ends by itself, so the count stays at 1 after it.
TEST_F(JSONBrainTest, DroppingTheStreamCancelsOnce) {
    {
        Chunks stream = brain->turn(R"({"pieces":[]})", std::nullopt);
        ASSERT_TRUE(spinUntil([&] { return test::readLog(log).size() == 1; }));
    }
    EXPECT_EQ(brain->cancels, 1);
    auto after = test::startReading(brain->turn(R"({"pieces":["b"],"end":true})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return after->ended; }));
    EXPECT_EQ(after->chunks, QStringList{"b"});
    EXPECT_EQ(brain->cancels, 1);
}

// The echo answers are lines but not chunks, and still restart the count. After the second advance
// 120 seconds have passed since the chunk but only 60 since the last line, so the answer stays
// open; 91 seconds of silence then pass the limit of 90.
TEST_F(JSONBrainTest, SilenceWatchdogCountsFromTheLastLine) {
    auto reading = test::startReading(brain->turn(R"({"pieces":["a"]})", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return reading->chunks.size() == 1; }));
    clock->advance(60s);
    ASSERT_TRUE(answered("echo")->done);
    const int waiting = clock->sleepers();
    clock->advance(60s);
    // The watchdog has looked once it sleeps again; had it given up, it would not.
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() == waiting || reading->ended; }));
    EXPECT_FALSE(reading->ended) << "a line within 90 seconds keeps the answer open";
    ASSERT_TRUE(answered("echo")->done);
    clock->advance(91s);
    ASSERT_TRUE(spinUntil([&] { return reading->ended; }));
    EXPECT_EQ(reading->error, "модель не відповідає");
    EXPECT_TRUE(spinUntil([&] { return !brain->isAlive(); }));
}

} // namespace
} // namespace tuvela
