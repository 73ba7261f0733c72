// The agent programs as they really behave offline, signed out or dying, replayed by the
// stand-in, and what the owner is told: a table over the three dialects.
#include "Assistant/ACPBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "Assistant/CodexBrain.h"
#include "Assistant/Trouble.h"
#include "BrainDoubles.h"
#include "Kernel/Text.h"
#include "ProcessKit/Shell.h"
#include "support/ManualClock.h"
#include "support/Printers.h"

#include <QCoreApplication>
#include <QFile>

#include "Kernel/Text.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

struct Dialect {
    const char* name;
    const char* title;
    QStringList arguments;
    std::function<std::shared_ptr<JSONBrain>(Launch, std::shared_ptr<Clock>)> make;
    // The interrupt the brain writes: a member and its value.
    const char* interruptKey;
    const char* interrupt;
    // The program's notices that it retries its service.
    std::function<bool(const Json&)> isRetry;
};

const Dialect claude{"claude", "Claude", ClaudeBrain::arguments("claude-sonnet-5-6", Effort::high, "Be brief."),
                     [](Launch launch, std::shared_ptr<Clock> clock) {
                         return std::make_shared<ClaudeBrain>(std::move(launch), std::move(clock));
                     },
                     "type", "control_request",
                     [](const Json& line) { return line.value("subtype", "") == "api_retry"; }};
const Dialect codex{"codex", "Codex", CodexBrain::arguments(),
                    [](Launch launch, std::shared_ptr<Clock> clock) {
                        return std::make_shared<CodexBrain>("gpt-6.1-terra", Effort::medium, "Be brief.", std::move(launch),
                                                            std::move(clock));
                    },
                    "method", "turn/interrupt", [](const Json& line) { return line.value("method", "") == "error"; }};
const Dialect acp{"acp", "Gemini", {"acp"},
                  [](Launch launch, std::shared_ptr<Clock> clock) {
                      return std::make_shared<ACPBrain>(std::move(launch), "gemini-4-neon-high", "Rules.", std::move(clock));
                  },
                  "method", "session/cancel",
                  [](const Json& line) {
                      return line.is_object() && line.contains("params") &&
                             line["params"].value("update", Json::object()).value("sessionUpdate", "") == "agent_thought_chunk";
                  }};

// A child under heavy load may take seconds to start and answer.
constexpr int patience = 30000;

// One brain of a dialect over the stand-in, with what it told the owner.
struct Stand {
    QTemporaryDir dir;
    QString log = dir.path() + "/log";
    QString said = dir.path() + "/said";
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<JSONBrain> brain;
    std::mutex lock;
    QStringList notices;
    QStringList logged;

    Stand(const Dialect& dialect, QMap<QString, QString> extra = {}) {
        extra.insert("FAKE_AGENT_SAID", said);
        brain = dialect.make(test::fakeAgent(dialect.name, log, dialect.arguments, extra), clock);
        brain->setOnNotice([this](const QString& text) {
            std::lock_guard guard(lock);
            notices << text;
        });
        brain->setOnLog([this](const QString& text) {
            std::lock_guard guard(lock);
            logged << text;
        });
    }
    QStringList logLines() {
        std::lock_guard guard(lock);
        return logged;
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
        EXPECT_TRUE(spinUntil([&] { return reading->ended; }, patience)) << text.toStdString();
        return reading;
    }
};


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
        // The cause told before is kept: not a bare "модель не відповідає".
        EXPECT_EQ(offline->error, QString::fromUtf8(c.dialect->title) +
                                      QStringLiteral(" не може з'єднатися зі своїм сервісом, тож не відповідає: перевір зв'язок"));
        ASSERT_TRUE(spinUntil([&] { return !test::linesWith(run.log, c.dialect->interruptKey, c.dialect->interrupt).empty(); }, patience));
        EXPECT_EQ(run.told(), QStringList{QString::fromUtf8(c.notice)}) << "told once";
        // The program itself is kept: the next turn is answered.
        EXPECT_TRUE(run.brain->isAlive());
        // It waits (in looks of 50 ms) for the interrupted turn to end first.
        auto next = test::startReading(run.brain->turn("and now?", std::nullopt));
        // A look at a time until the program has read the new turn (or the turn is over): each look
        // waits for that state, never for a fixed time of the machine's.
        auto sent = [&] {
            for (const auto& line : test::readLog(run.log))
                if (line.dump().find("and now?") != std::string::npos)
                    return true;
            return next->ended;
        };
        for (int looks = 0; looks < 60 && !spinUntil(sent, 1000); ++looks)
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
        {&claude, "unreachable", "Claude не може з'єднатися зі своїм сервісом: перевір зв'язок", true},
        // Signed out: "api_error":"no_credential" and advice for its own terminal.
        {&claude, "signedout", "У програмі claude не виконано вхід: увійди в неї на цьому комп'ютері", false},
        {&codex, "unreachable", "Codex не може з'єднатися зі своїм сервісом: перевір зв'язок", true},
        {&codex, "unauthorized", "У програмі codex не виконано вхід: увійди в неї на цьому комп'ютері", false},
        // The prompt fails with the JSON-RPC code 500 after its retries.
        {&acp, "unreachable", "Gemini не може з'єднатися зі своїм сервісом: перевір зв'язок", true},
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
    EXPECT_EQ(test::startBrain(*run.brain), "У програмі Gemini не виконано вхід: увійди в неї на цьому комп'ютері");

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

// A dying program's own words (English, often coloured tracing) go to the log, a line of the log
// for each of its lines, marked as its own; the owner gets the code and what to do.
TEST(AgentTrouble, ADeadAgentsOwnWordsGoToTheLogAndTheOwnerIsToldWhatToDo) {
    const struct {
        const Dialect* dialect;
        const char* turn;
        const char* sentence;
        QStringList logged; // the last lines logged
    } cases[] = {
        {&codex, "crash", "Модель відключилась: код 1. Повтори прохання — я запущу її знову",
         {"Codex: fatal: cannot reach the service"}},
        {&claude, "die", "Модель відключилась: код 3. Повтори прохання — я запущу її знову",
         {"Claude ended with status 3", "Claude: loading...", "Claude: fatal: boom"}},
        {&acp, "die", "Модель відключилась: код 3. Повтори прохання — я запущу її знову",
         {"Gemini ended with status 3", "Gemini: loading...", "Gemini: fatal: boom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect->name);
        Stand run(*c.dialect);
        ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
        EXPECT_EQ(run.answer(c.turn)->error, QString::fromUtf8(c.sentence));
        ASSERT_TRUE(spinUntil([&] { return run.logLines().endsWith(c.logged.last()); })) << run.logLines().join('|').toStdString();
        const QStringList lines = run.logLines();
        EXPECT_EQ(lines.mid(lines.size() - c.logged.size()), c.logged) << lines.join('|').toStdString();
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(QChar(0x1b)));
            EXPECT_EQ(line, oneLine(line));
        }
        if (c.dialect == &codex) {
            EXPECT_TRUE(lines.contains("Codex ended with status 1")) << lines.join('|').toStdString();
            EXPECT_TRUE(lines[lines.size() - 2].startsWith("Codex: ") &&
                        lines[lines.size() - 2].endsWith(" ERROR codex_core::client: stream disconnected, retrying turn"))
                << lines.join('|').toStdString();
        }
    }
}

// Signed out and offline, codex only says it cannot reach its service; its status command knows.
TEST(AgentTrouble, ASignedOutCodexOfflineIsToldToSignIn) {
    const QString signIn = QStringLiteral("У програмі codex не виконано вхід: увійди в неї на цьому комп'ютері");
    auto probe = [](const char* answer, std::shared_ptr<int> asked) {
        return [answer, asked]() -> QCoro::Task<bool> {
            ++*asked;
            QCoro::Task<Shell::Result> running =
                Shell::run(TUVELA_FAKE_AGENT, {"status", answer}, std::nullopt, 20, never(), Clock::system());
            Shell::Result result = co_await std::move(running);
            co_return result.status == 0;
        };
    };
    {
        SCOPED_TRACE("retrying");
        Stand run(codex);
        auto asked = std::make_shared<int>(0);
        run.brain->setSignedInProbe(probe("out", asked));
        ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
        EXPECT_EQ(run.answer("offline")->error, signIn);
        EXPECT_TRUE(run.told().isEmpty()) << "not told that it retries";
        // The retrying turn is interrupted, and the program kept.
        ASSERT_TRUE(spinUntil([&] { return !test::linesWith(run.log, "method", "turn/interrupt").empty(); }, patience));
        EXPECT_EQ(*asked, 1);
        // The next turn waits, a look of 50 ms at a time, until the program has ended the
        // interrupted one; its start is sent once the brain has read that end.
        auto next = test::startReading(run.brain->turn("hello", std::nullopt));
        auto sent = [&] { return test::linesWith(run.log, "method", "turn/start").size() == 2 || next->ended; };
        for (int looks = 0; looks < 40 && !spinUntil(sent, 1000); ++looks)
            run.clock->advance(50ms);
        ASSERT_TRUE(spinUntil([&] { return next->ended; }, patience));
        EXPECT_TRUE(next->text().startsWith("Turn")) << next->error.value_or("").toStdString();
    }
    {
        SCOPED_TRACE("failed after its retries");
        Stand run(codex);
        auto asked = std::make_shared<int>(0);
        run.brain->setSignedInProbe(probe("out", asked));
        ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
        EXPECT_EQ(run.answer("unreachable")->error, signIn);
        EXPECT_EQ(*asked, 1) << "asked once for the turn";
    }
    {
        SCOPED_TRACE("signed in, only offline");
        Stand run(codex);
        auto asked = std::make_shared<int>(0);
        run.brain->setSignedInProbe(probe("in", asked));
        ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
        EXPECT_EQ(run.answer("unreachable")->error, QStringLiteral("Codex не може з'єднатися зі своїм сервісом: перевір зв'язок"));
        // Told that it retries only when the probe answered before the failure came.
        EXPECT_LE(run.told().size(), 1);
        EXPECT_EQ(*asked, 1);
    }
}

// Offline with a key, claude writes its first line long after the first message and reads no
// interrupt before: a turn it has not begun is left for the next one without the 3 s wait, and
// the interrupt goes once it has begun.
TEST(AgentTrouble, AnInterruptBeforeClaudesLateFirstLineCostsNoRestart) {
    QTemporaryDir gateDir;
    const QString gate = gateDir.path() + "/begin";
    Stand run(claude, {{"FAKE_LATE_START", gate}});
    ASSERT_EQ(test::startBrain(*run.brain), std::nullopt);
    auto first = test::startReading(run.brain->turn("first", std::nullopt));
    run.brain->cancel();
    auto second = test::startReading(run.brain->turn("second", std::nullopt));
    // Well past the 60 looks of 50 ms a begun turn would be waited for.
    for (int looks = 0; looks < 80; ++looks) {
        run.clock->advance(50ms);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(second->ended) << second->error.value_or("").toStdString();
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(spinUntil([&] { return second->ended; }, patience));
    EXPECT_EQ(second->error, std::nullopt);
    EXPECT_EQ(second->text(), "Turn 2\n") << "the first turn's answer is dropped";
    EXPECT_TRUE(run.brain->isAlive());
    ASSERT_TRUE(spinUntil([&] { return !test::linesWith(run.log, "type", "control_request").empty(); }, patience));
    const auto lines = test::readLog(run.log);
    std::vector<size_t> interrupts;
    size_t started = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].value("started", false))
            started = i;
        if (lines[i].value("type", "") == "control_request")
            interrupts.push_back(i);
    }
    ASSERT_EQ(interrupts.size(), 1u);
    EXPECT_GT(interrupts[0], started) << "sent once the program had begun";
    // Later turns keep the rule: the next one waits for this one's end as before.
    EXPECT_EQ(run.answer("third")->text(), "Turn 3\n");
}

// ssh failing for an agent on another computer: one sentence with the next step, ssh's words logged.
TEST(AgentTrouble, AnSshThatFailsIsToldInTheOwnersWords) {
    QTemporaryDir dir;
    const QString ssh = dir.path() + "/ssh";
    QFile script(ssh);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho 'me@box: Permission denied (publickey).' >&2\nexit 255\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto clock = std::make_shared<test::ManualClock>();
    auto brain = std::make_shared<CodexBrain>("gpt-6.1-terra", Effort::medium, "Be brief.",
                                              Launch{ssh, System::sshArguments("box", "codex app-server"), {}, "/tmp"}, clock);
    std::mutex lock;
    QStringList logged;
    brain->setOnLog([&](const QString& line) {
        std::lock_guard guard(lock);
        logged << line;
    });
    const QString told = "Комп'ютер box не прийняв ключ ssh: додай свій ключ у ~/.ssh/authorized_keys там";
    EXPECT_EQ(test::startBrain(*brain), told);
    std::lock_guard guard(lock);
    ASSERT_GE(logged.size(), 2);
    EXPECT_EQ(logged[0], "Codex ended with status 255");
    EXPECT_TRUE(logged.join('\n').contains("me@box: Permission denied (publickey).")) << logged.join('\n').toStdString();
}

TEST(AgentTrouble, AnAgentOnAnotherComputerIsSignedInThere) {
    const AgentProgram here = AgentProgram::of("Claude", "claude", Launch{"/usr/bin/claude", {}, {}, "/tmp"});
    EXPECT_EQ(sentence(Trouble::signedOut, here), "У програмі claude не виконано вхід: увійди в неї на цьому комп'ютері");
    const AgentProgram there = AgentProgram::of("Claude", "claude", Launch::cli("claude", {"-p"}, "box"));
    EXPECT_EQ(sentence(Trouble::signedOut, there), "У програмі claude не виконано вхід: увійди в неї на box");
    EXPECT_EQ(sentence(Trouble::refused, there), "Сервіс Claude відхилив запит: спробуй ще раз трохи згодом");
}

} // namespace
} // namespace tuvela
