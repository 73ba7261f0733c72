#include "Sshd.h"

#include "Assistant/BrainDoubles.h"
#include "Tuvela/SettingsWindow/Model/Printers.h"
#include "Tuvela/SettingsWindow/Owner.h"

#include "Tuvela/SettingsWindow/AccessPage.h"

#include "Assistant/ACPBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "Chats/Chats.h"
#include "ProcessKit/Launch.h"
#include "Tuvela/Core/Records.h"
#include "Tuvela/SettingsWindow/Model/HostCheck.h"

#include "support/ManualClock.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <mutex>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// Everything the program does over ssh, against a real sshd on this machine.
class OverSsh : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sshd.cannot.isEmpty())
            GTEST_SKIP() << "no sshd here: " << sshd.cannot.toStdString();
        sshd.start();
        // The stand-in agent, installed there under the real programs' names.
        for (const char* name : {"claude", "agy"})
            ASSERT_TRUE(QFile::link(TUVELA_FAKE_AGENT, sshd.home + "/.local/bin/" + name));
    }

    // A launch as the program makes it, through the fixture's ssh.
    Launch through(Launch launch) const {
        launch.path = sshd.ssh;
        return launch;
    }

    static mode_t mode(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
    }

    test::Sshd sshd;
};

std::shared_ptr<test::Reading> ask(Brain& brain, const QString& text) {
    auto reading = test::startReading(brain.turn(text, std::nullopt));
    EXPECT_TRUE(spinUntil([&] { return reading->ended; }, 60'000)) << text.toStdString();
    return reading;
}

// The access tab's check: each answer with its cause and next step.
TEST_F(OverSsh, TheHostCheckTellsEachCause) {
    HostCheck::Config config;
    config.ssh = sshd.ssh;
    const struct {
        const char* host;
        HostAnswer answer;
    } cases[] = {
        {"box", {true, {}}},
        {"stranger", {false, *System::sshTrouble(255, "Permission denied", "stranger")}},
        {"unknown", {false, *System::sshTrouble(255, "Host key verification failed.", "unknown")}},
        {"down", {false, *System::sshTrouble(255, "Connection refused", "down")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::run(HostCheck::run(c.host, never(), config)), c.answer) << c.host;
}

// The access tab as the owner sees it: every row answered by the real server, the cause under
// each row that does not answer.
TEST_F(OverSsh, TheAccessTabShowsEachAnswerAndItsCause) {
    test::Owner owner;
    owner.settings.hosts = "box stranger unknown down";
    const QString ssh = sshd.ssh;
    owner.hostCheck = [ssh](QString host, Cancel cancel) {
        HostCheck::Config config;
        config.ssh = ssh;
        return HostCheck::run(std::move(host), std::move(cancel), config);
    };
    SettingsWindow window(owner.links());
    window.select(SettingsTab::access);
    window.show();
    ui::AccessPage* page = window.access();
    const auto row = [&](const char* host) { return static_cast<ui::HostLine*>(page->hosts->row(host)); };
    const QStringList hosts{"box", "stranger", "unknown", "down"};
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(hosts.begin(), hosts.end(),
                           [&](const QString& host) { return row(host.toUtf8().constData())->answer->isVisibleTo(page); });
    }, 60'000));
    EXPECT_EQ(row("box")->answer->text(), "відповідає");
    EXPECT_FALSE(row("box")->why->isVisibleTo(page));
    for (const char* host : {"stranger", "unknown", "down"}) {
        EXPECT_EQ(row(host)->answer->text(), "не відповідає") << host;
        EXPECT_TRUE(row(host)->why->isVisibleTo(page)) << host;
    }
    EXPECT_EQ(row("stranger")->why->text(), *System::sshTrouble(255, "Permission denied", "stranger"));
    EXPECT_EQ(row("unknown")->why->text(), *System::sshTrouble(255, "Host key verification failed.", "unknown"));
    EXPECT_EQ(row("down")->why->text(), *System::sshTrouble(255, "Connection refused", "down"));
    QCoreApplication::processEvents();
    QDir().mkpath(TUVELA_PICTURES);
    EXPECT_TRUE(page->body()->grab().save(QString(TUVELA_PICTURES) + "/ssh-access.png"));
}

// Claude there, with a system prompt too long for one argument: the prompt is written into the
// owner's own folder there first, the turn is answered, and the file goes when the program ends.
// The ACP agent's session opens in that folder.
TEST_F(OverSsh, TheBrainsTurnRunsOnTheOtherComputer) {
    const QString prompt = QString(70000, QChar(0x0457)) + "\nit's \"$(touch pwned)\"";
    const ClaudeBrain::Plan plan = ClaudeBrain::plan("claude-sonnet-5-6", Effort::low, "box", prompt);
    ASSERT_FALSE(plan.remotePrompt.isEmpty());
    auto claude = std::make_shared<ClaudeBrain>(through(plan.launch), Clock::system(), BrainTiming{}, plan.promptFile,
                                                plan.remotePrompt);
    ASSERT_EQ(test::startBrain(*claude), std::nullopt) << sshd.read("sshd.log").toStdString();
    auto reading = ask(*claude, "hello");
    EXPECT_EQ(reading->error, std::nullopt);
    EXPECT_EQ(reading->text(), "Turn 1\n");
    EXPECT_EQ(QString::fromUtf8(sshd.read("prompt")), prompt);
    const QString folder = sshd.runtime + "/tuvela";
    const QString file = folder + "/" + plan.promptFile;
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_FALSE(QFileInfo::exists(sshd.home + "/pwned"));
    claude->stop();
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(file); }, 30'000)) << "the file is left there";

    auto gemini = std::make_shared<ACPBrain>(through(Launch::cli("agy", {"acp"}, "box")), "gemini-3-flash-low", "Be brief.");
    ASSERT_EQ(test::startBrain(*gemini), std::nullopt);
    EXPECT_EQ(ask(*gemini, "hello")->text(), "Turn 1");
    bool opened = false;
    for (const QByteArray& line : sshd.read("agent-log").split('\n')) {
        const auto message = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (message.is_object() && message.value("method", "") == "session/new") {
            opened = true;
            EXPECT_EQ(QString::fromStdString(message["params"].value("cwd", "")), folder);
        }
    }
    EXPECT_TRUE(opened);
    gemini->stop();
}

// A link that freezes after the turn has begun ends by ssh's own checks within seconds: the
// brain's 90 s watchdog is set far off here, so only they can end it.
TEST_F(OverSsh, AFrozenLinkIsNoticedBySshsOwnChecks) {
    BrainTiming timing;
    timing.silence = 1h;
    const ClaudeBrain::Plan plan = ClaudeBrain::plan("claude-sonnet-5-6", Effort::low, "box", "Be brief.");
    auto claude = std::make_shared<ClaudeBrain>(through(plan.launch), Clock::system(), timing);
    ASSERT_EQ(test::startBrain(*claude), std::nullopt);
    EXPECT_EQ(ask(*claude, "hello")->text(), "Turn 1\n");
    sshd.freeze();
    auto reading = ask(*claude, "and now?");
    EXPECT_EQ(reading->error, System::sshTrouble(255, "Timeout, server box not responding.", "box"));
}

// The records land there for the owner only, whole.
TEST_F(OverSsh, TheRecordsLandThereForTheOwnerOnly) {
    QTemporaryDir here;
    auto clock = std::make_shared<test::ManualClock>(QDateTime::currentDateTime());
    Records records(here.path() + "/Records", sshd.ssh, clock);
    std::mutex lock;
    QStringList states;
    records.onState = [&](const QString& state) {
        std::lock_guard guard(lock);
        states.append(state);
    };
    records.use("box");
    records.add("heard: привіт");
    records.settle();
    clock->advance(Records::Timing().delay);
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard guard(lock);
        return !states.isEmpty();
    }, 60'000));
    EXPECT_EQ(states, QStringList{""}) << sshd.read("sshd.log").toStdString();

    const QString there = sshd.home + "/tuvela-records";
    const QString mine = there + "/" + Records::folder(Records::computer());
    EXPECT_EQ(mode(there), 0700u);
    EXPECT_EQ(mode(mine), 0700u);
    const QStringList files = QDir(mine).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].endsWith(".jsonl"));
    EXPECT_EQ(mode(mine + "/" + files[0]), 0600u);
    EXPECT_TRUE(QDir(here.path() + "/Records").entryList(QDir::Files).isEmpty()) << "sent files go here";
}

// A chat there is found past the login's own greeting; a computer that cannot be searched is named.
TEST_F(OverSsh, AChatThereIsFoundAndAnUnsearchedComputerNamed) {
    sshd.write("home/.bashrc", "echo 'Welcome to the box'\n");
    QDir().mkpath(sshd.home + "/.claude/projects/p");
    sshd.write("home/.claude/projects/p/sess-1.jsonl",
               "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"deploy the site\"}}\n");
    QTemporaryDir here;
    Chats::Places places;
    places.home = here.path();
    places.claudeSessions = here.path() + "/sessions";
    places.ssh = sshd.ssh;
    Chats chats(places);
    const Chats::Found found = test::run(chats.find("deploy", {"box", "stranger", "down"}));
    ASSERT_EQ(found.chats.size(), 1);
    EXPECT_EQ(found.chats[0].handle(), "claude:sess-1");
    EXPECT_EQ(found.chats[0].place, std::optional<QString>("box"));
    EXPECT_EQ(found.unsearched, (QStringList{"stranger: it does not accept the owner's ssh key",
                                             "down: the computer is off or unreachable"}));
    EXPECT_EQ(chats.placeOf("claude:sess-1"), "box");
    EXPECT_EQ(chats.link("claude:sess-1"), "");
}

} // namespace
} // namespace tuvela
