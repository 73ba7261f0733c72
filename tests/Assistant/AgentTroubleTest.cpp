// The agent programs as they really behave offline, signed out or dying, replayed by the
// stand-in, and what the owner is told: a table over the three dialects.
#include "Assistant/ACPBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "Assistant/CodexBrain.h"
#include "Assistant/Trouble.h"
#include "BrainDoubles.h"
#include "support/ManualClock.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

struct Dialect {
    const char* name;
    QStringList arguments;
    std::function<std::shared_ptr<JSONBrain>(Launch, std::shared_ptr<Clock>)> make;
    // The interrupt the brain writes: a member and its value.
    const char* interruptKey;
    const char* interrupt;
    // The program's notices that it retries its service.
    std::function<bool(const Json&)> isRetry;
};

const Dialect claude{"claude", ClaudeBrain::arguments("claude-sonnet-5-6", Effort::high, "Be brief."),
                     [](Launch launch, std::shared_ptr<Clock> clock) {
                         return std::make_shared<ClaudeBrain>(std::move(launch), std::move(clock));
                     },
                     "type", "control_request",
                     [](const Json& line) { return line.value("subtype", "") == "api_retry"; }};
const Dialect codex{"codex", CodexBrain::arguments(),
                    [](Launch launch, std::shared_ptr<Clock> clock) {
                        return std::make_shared<CodexBrain>("gpt-6.1-terra", Effort::medium, "Be brief.", std::move(launch),
                                                            std::move(clock));
                    },
                    "method", "turn/interrupt", [](const Json& line) { return line.value("method", "") == "error"; }};
const Dialect acp{"acp", {"acp"},
                  [](Launch launch, std::shared_ptr<Clock> clock) {
                      return std::make_shared<ACPBrain>(std::move(launch), "gemini-4-neon-high", "Rules.", std::move(clock));
                  },
                  "method", "session/cancel",
                  [](const Json& line) {
                      return line.is_object() && line.contains("params") &&
                             line["params"].value("update", Json::object()).value("sessionUpdate", "") == "agent_thought_chunk";
                  }};

// One brain of a dialect over the stand-in, with what it told the owner.
struct Stand {
    QTemporaryDir dir;
    QString log = dir.path() + "/log";
    QString said = dir.path() + "/said";
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<JSONBrain> brain;
    std::mutex lock;
    QStringList notices;

    Stand(const Dialect& dialect, QMap<QString, QString> extra = {}) {
        extra.insert("FAKE_AGENT_SAID", said);
        brain = dialect.make(test::fakeAgent(dialect.name, log, dialect.arguments, extra), clock);
        brain->setOnNotice([this](const QString& text) {
            std::lock_guard guard(lock);
            notices << text;
        });
    }
    QStringList told() {
        std::lock_guard guard(lock);
        return notices;
    }
    size_t count(const std::function<bool(const Json&)>& which) {
        size_t n = 0;
        for (const auto& line : test::readLog(said))
            n += which(line) ? 1 : 0;
        return n;
    }
    std::shared_ptr<test::Reading> answer(const QString& text) {
        auto reading = test::startReading(brain->turn(text, std::nullopt));
        EXPECT_TRUE(spinUntil([&] { return reading->ended; })) << text.toStdString();
        return reading;
    }
};

// A child under heavy load may take seconds to start and answer.
constexpr int patience = 30000;

TEST(AgentTrouble, RetryingWithoutAnAnswerIsInterruptedAfterNinetySecondsAndToldOnce) {
    const struct {
        const Dialect* dialect;
        const char* notice;
    } cases[] = {
        {&claude, "Claude не може з'єднатися зі своїм сервісом і пробує знову"},
        {&codex, "Codex не може з'єднатися зі своїм сервісом і пробує знову"},
        {&acp, "Gemini не може з'єднатися зі своїм сервісом і пробує знову"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect->name);
        Stand run(*c.dialect);
        ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
        auto offline = test::startReading(run.brain->turn("offline", std::nullopt));
        ASSERT_TRUE(spinUntil([&] { return run.count(c.dialect->isRetry) > 0; }, patience));
        // Notices keep coming within every ten seconds: none of them is an answer.
        for (int step = 1; step <= 10; ++step) {
            const size_t before = run.count(c.dialect->isRetry);
            const int sleeping = run.clock->sleepers();
            run.clock->advance(10s);
            ASSERT_TRUE(spinUntil([&] { return run.count(c.dialect->isRetry) > before || offline->ended; }, patience));
            if (step < 9) {
                // The watchdog has looked once it sleeps again; had it given up, it would not.
                ASSERT_TRUE(spinUntil([&] { return run.clock->sleepers() == sleeping || offline->ended; }, patience));
                ASSERT_FALSE(offline->ended) << "after " << step * 10 << " s";
            }
        }
        ASSERT_TRUE(spinUntil([&] { return offline->ended; }, patience));
        EXPECT_EQ(offline->error, "модель не відповідає");
        ASSERT_TRUE(spinUntil([&] { return !test::linesWith(run.log, c.dialect->interruptKey, c.dialect->interrupt).empty(); }, patience));
        EXPECT_EQ(run.told(), QStringList{QString::fromUtf8(c.notice)}) << "told once";
        // The program itself is kept: the next turn is answered.
        EXPECT_TRUE(run.brain->isAlive());
        // It waits (in looks of 50 ms) for the interrupted turn to end first.
        auto next = test::startReading(run.brain->turn("and now?", std::nullopt));
        for (int looks = 0; looks < 60 && !spinUntil([&] { return next->ended; }, 20); ++looks)
            run.clock->advance(50ms);
        ASSERT_TRUE(spinUntil([&] { return next->ended; }, patience));
        EXPECT_EQ(next->error, std::nullopt);
        EXPECT_TRUE(next->text().startsWith("Turn 1")) << next->text().toStdString();
        EXPECT_EQ(run.told().size(), 1);
    }
}

TEST(AgentTrouble, FailuresAreToldByTheirFieldsNeverByTheirText) {
    const struct {
        const Dialect* dialect;
        const char* turn;
        const char* sentence;
        bool retried;
    } cases[] = {
        // After its retries the program gives up with "api_error":"connection_failed".
        {&claude, "unreachable", "Claude не може з'єднатися зі своїм сервісом: немає зв'язку", true},
        // Signed out: "api_error":"no_credential" and advice for its own terminal.
        {&claude, "signedout", "У програмі claude не виконано вхід: увійди в неї на цьому комп'ютері", false},
        {&codex, "unreachable", "Codex не може з'єднатися зі своїм сервісом: немає зв'язку", true},
        {&codex, "unauthorized", "У програмі codex не виконано вхід: увійди в неї на цьому комп'ютері", false},
        // The prompt fails with the JSON-RPC code 500 after its retries.
        {&acp, "unreachable", "Gemini не може з'єднатися зі своїм сервісом: немає зв'язку", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialect->name) + " " + c.turn);
        Stand run(*c.dialect);
        ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
        EXPECT_EQ(run.answer(c.turn)->error, QString::fromUtf8(c.sentence));
        EXPECT_EQ(run.told().size(), c.retried ? 1 : 0);
        // The program keeps running and answers the next turn the same way.
        EXPECT_TRUE(run.brain->isAlive());
        EXPECT_EQ(run.answer(c.turn)->error, QString::fromUtf8(c.sentence));
        EXPECT_TRUE(run.answer("hello")->text().startsWith("Turn"));
    }
}

TEST(AgentTrouble, ASignedOutAgentIsToldAtTheStartAndNotCountedAsSignedIn) {
    Stand run(acp, {{"FAKE_SIGNED_OUT", "1"}});
    EXPECT_EQ(test::startBrain(*run.brain), "У програмі agy не виконано вхід: увійди в неї на цьому комп'ютері");

    QTemporaryDir dir;
    auto probe = [&](QMap<QString, QString> extra) {
        return test::run(ACPBrain::signedIn(test::fakeAgent("acp", dir.path() + "/log", {"acp"}, extra)));
    };
    EXPECT_TRUE(probe({}));
    EXPECT_FALSE(probe({{"FAKE_SIGNED_OUT", "1"}}));
    EXPECT_FALSE(probe({{"FAKE_NO_INIT", "1"}, {"PATH", "/nowhere"}})) << "an agent that never greets";
    const auto asked = test::linesWith(dir.path() + "/log", "method", "session/new");
    EXPECT_EQ(asked.size(), 2u) << "the probe opens a session and nothing more";
    EXPECT_TRUE(test::linesWith(dir.path() + "/log", "method", "session/prompt").empty());
}

TEST(AgentTrouble, ADeadAgentsColouredTracingIsShownPlainFromAWholeLine) {
    Stand run(codex);
    ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
    const QString error = run.answer("crash")->error.value_or(QString());
    EXPECT_TRUE(error.startsWith("Модель відключилась: код 1. 2026-05-01T10:00:")) << error.toStdString();
    EXPECT_TRUE(error.endsWith("ERROR codex_core::client: stream disconnected, retrying turn\nfatal: cannot reach the service"))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QChar(0x1b)));
}

TEST(AgentTrouble, AnAgentOnAnotherComputerIsSignedInThere) {
    const AgentProgram here = AgentProgram::of("Claude", "claude", Launch{"/usr/bin/claude", {}, {}, "/tmp"});
    EXPECT_EQ(sentence(Trouble::signedOut, here), "У програмі claude не виконано вхід: увійди в неї на цьому комп'ютері");
    const AgentProgram there = AgentProgram::of("Claude", "claude", Launch::cli("claude", {"-p"}, "box"));
    EXPECT_EQ(sentence(Trouble::signedOut, there), "У програмі claude не виконано вхід: увійди в неї на box");
    EXPECT_EQ(sentence(Trouble::refused, there), "Сервіс Claude відхилив запит");
}

} // namespace
} // namespace tuvela
