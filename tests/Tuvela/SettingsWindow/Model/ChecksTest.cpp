#include "Printers.h"
#include "StandIns.h"
#include "Tuvela/SettingsWindow/Model/AccessTab.h"
#include "Tuvela/SettingsWindow/Model/HostCheck.h"
#include "Tuvela/SettingsWindow/Model/Poll.h"
#include "Tuvela/SettingsWindow/Model/SignIns.h"

#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <memory>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

TEST(HostCheck, TheCommandLineEndsOptionsBeforeTheHost) {
    EXPECT_EQ(HostCheck::arguments("studio"), System::sshArguments("studio", "echo ok"));
}

TEST(HostCheck, OnlyACleanExitWithALineOkAnswers) {
    struct Case {
        int status;
        QString output;
        bool answers;
    };
    const QList<Case> cases{
        {0, "ok\n", true},
        {0, "ok", true},
        {0, "Welcome to studio\nok\n", true},
        {0, "ok\r\n", true},
        {0, "Everything is ok here\n", false}, // a banner
        {0, " ok\n", false},
        {0, "", false},
        {255, "ok\n", false},
        {-1, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostCheck::answered({c.output, {}, c.status}), c.answers) << c.status << " " << c.output.toStdString();
}

// Each way a check ends is one sentence for the owner, with the next step.
TEST(HostCheck, EachCauseIsToldWithItsNextStep) {
    struct Case {
        Shell::Result result;
        HostAnswer answer;
    };
    const QList<Case> cases{
        {{"ok\n", {}, 0}, {true, {}}},
        {{{}, "ssh: connect to host studio port 22: Connection refused\n", 255},
         {false, "Комп'ютер studio вимкнений або недосяжний: увімкни його або перевір мережу"}},
        {{{}, "root@studio: Permission denied (publickey).\n", 255},
         {false, "Комп'ютер studio не прийняв ключ ssh: додай свій ключ у ~/.ssh/authorized_keys там"}},
        {{{}, "Host key verification failed.\n", 255},
         {false, "Ключ комп'ютера studio ще не відомий: з'єднайся з ним раз вручну (ssh studio)"}},
        {{{}, {}, SIGTERM, true},
         {false, "Комп'ютер studio не відповів за 12 с: перевір мережу або з'єднайся з ним раз вручну (ssh studio)"}},
        {{{}, "No such file or directory", -1},
         {false, "Не вдалося запустити ssh на цьому комп'ютері: встанови openssh-client"}},
        {{"Have an ok day\n", {}, 0},
         {false, "Комп'ютер studio відповів не так, як треба: з'єднайся з ним раз вручну (ssh studio), щоб побачити чому"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostCheck::told(c.result, "studio"), c.answer) << c.result.errors.toStdString();
}

using HostCheckRun = test::StandIns;

TEST_F(HostCheckRun, AgainstAStandInSsh) {
    struct Case {
        const char* name;
        QByteArray script;
        bool answers;
    };
    const QList<Case> cases{
        {"answers", "printf '%s\\n' \"$@\" > \"$DIR/args\"\necho ok\n", true},
        {"refuses the key", "echo 'root@studio: Permission denied (publickey).' >&2\nexit 255\n", false},
        {"a banner with ok in it", "echo 'Have an ok day'\n", false},
        {"says ok and fails", "echo ok\nexit 255\n", false},
        {"says nothing", "exit 0\n", false},
    };
    QStringList logged;
    HostCheck::Config config;
    config.log = [&](const QString& line) { logged << line; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.ssh = install("ssh", c.script);
        EXPECT_EQ(test::run(HostCheck::run("studio", never(), config)).up, c.answers);
    }
    // ssh's own words are the log's, not the owner's.
    EXPECT_TRUE(logged.contains("ssh: root@studio: Permission denied (publickey).")) << logged.join('\n').toStdString();
    EXPECT_EQ(read("args"), System::sshArguments("studio", "echo ok").join('\n') + '\n');
}

TEST_F(HostCheckRun, AHostThatHangsIsNoAnswerAtTheTimeOut) {
    const QString ssh = install("ssh", "/usr/bin/touch \"$DIR/started\"\nexec /bin/sleep 60\n");
    auto clock = std::make_shared<test::ManualClock>();
    std::optional<HostAnswer> answer;
    // The closure outlives its coroutine, which reads its captures.
    auto check = [&]() -> QCoro::Task<void> {
        QCoro::Task<HostAnswer> run = HostCheck::run("studio", never(), {ssh, 12}, clock);
        answer = co_await std::move(run);
    };
    QCoro::Task<void> checking = check();
    ASSERT_TRUE(test::spinUntil([&] { return exists("started") && clock->sleepers() > 0; }));
    clock->advance(11s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer) << "still waiting before the time-out";
    clock->advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, HostCheck::told({{}, {}, SIGTERM, true}, "studio"));
}

TEST_F(HostCheckRun, ANameSshWouldTakeForAnOptionNeverRunsIt) {
    const QString ssh = install("ssh", "/usr/bin/touch \"$DIR/ran\"\necho ok\n");
    for (const QString host : {"-oProxyCommand=touch /tmp/x", "studio:22", ""})
        EXPECT_EQ(test::run(HostCheck::run(host, never(), {ssh, 12})), (HostAnswer{false, HostNames::problem(host)}));
    EXPECT_FALSE(exists("ran"));
}

using SignInsRun = test::StandIns;

// codex answers only once claude has been asked too and its answer has been seen (the test then
// lets codex go), so the answers come only if both run at once, each as soon as it is known.
TEST_F(SignInsRun, AllAskedAtOnceEachAnswerAsItArrives) {
    install("codex", "[ \"$1 $2\" = \"login status\" ] || exit 3\n"
                     "while [ ! -f \"$DIR/claude-asked\" ] || [ ! -f \"$DIR/go\" ]; do /bin/sleep 0.02; done\nexit 0\n");
    install("claude", "[ \"$1 $2\" = \"auth status\" ] || exit 3\n/usr/bin/touch \"$DIR/claude-asked\"\n"
                      "echo 'not logged in' >&2\nexit 1\n");
    SignIns signIns;
    QList<std::pair<BrainKind, bool>> answers;
    signIns.onAnswer = [&](BrainKind kind, bool answer) { answers.append({kind, answer}); };
    signIns.start();
    // agy is not installed: answered at once, without a check.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], std::pair(BrainKind::gemini, false));
    ASSERT_TRUE(test::spinUntil([&] { return answers.size() == 2; }, 15000));
    EXPECT_EQ(answers[1], std::pair(BrainKind::claude, false)) << "while codex still runs";
    QFile go(dir.path() + "/go");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(test::spinUntil([&] { return answers.size() == 3; }, 15000));
    EXPECT_EQ(answers[2], std::pair(BrainKind::codex, true));
    EXPECT_TRUE(signIns.isIdle());
}

// agy has no status command: it is signed in when it opens a session, not merely when it is here.
TEST_F(SignInsRun, AgyIsSignedInWhenItOpensASession) {
    struct Case {
        QByteArray script;
        bool signedIn;
    };
    const QList<Case> cases{{"exit 1\n", false},
                            {QByteArray("FAKE_SIGNED_OUT=1 exec ") + TUVELA_FAKE_AGENT + " \"$@\"\n", false},
                            {QByteArray("[ \"$1\" = acp ] && exec ") + TUVELA_FAKE_AGENT + " acp\n", true}};
    for (const Case& c : cases) {
        install("agy", c.script);
        SignIns signIns;
        QMap<BrainKind, bool> answers;
        signIns.onAnswer = [&](BrainKind kind, bool answer) { answers.insert(kind, answer); };
        signIns.start();
        ASSERT_TRUE(test::spinUntil([&] { return answers.size() == 3; }, 15000));
        EXPECT_EQ(answers, (QMap<BrainKind, bool>{
                               {BrainKind::codex, false}, {BrainKind::claude, false}, {BrainKind::gemini, c.signedIn}}))
            << c.script.toStdString();
    }
}

TEST(SignIns, AStoppedRoundTellsNothingAndANewRoundAsksAgain) {
    auto clock = std::make_shared<test::ManualClock>();
    int asked = 0;
    auto probe = [clock, &asked](BrainKind) -> QCoro::Task<bool> {
        ++asked;
        co_await clock->sleep(1s);
        co_return true;
    };
    QList<BrainKind> answered;
    SignIns signIns(probe, [](BrainKind) { return true; });
    signIns.onAnswer = [&](BrainKind kind, bool) { answered.append(kind); };
    signIns.start();
    EXPECT_EQ(asked, 3);
    signIns.stop();
    clock->advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 0; }));
    EXPECT_TRUE(answered.isEmpty());

    signIns.start();
    EXPECT_EQ(asked, 6);
    clock->advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return answered.size() == 3; }));
    EXPECT_EQ(answered, (QList<BrainKind>{BrainKind::codex, BrainKind::claude, BrainKind::gemini}));
}

TEST(Poll, TicksOnlyWhileRunning) {
    auto clock = std::make_shared<test::ManualClock>();
    Poll poll(clock);
    int ticks = 0;
    poll.onTick = [&] { ++ticks; };
    EXPECT_EQ(clock->sleepers(), 0);
    poll.start();
    poll.start();
    EXPECT_EQ(clock->sleepers(), 1);
    clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 0);
    clock->advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return ticks == 1 && clock->sleepers() == 1; }));
    clock->advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return ticks == 2 && clock->sleepers() == 1; }));
    poll.stop();
    ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 0; }));
    clock->advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(poll.isRunning());
}

} // namespace
} // namespace tuvela
