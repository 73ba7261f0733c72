#include "Assistant/ACPBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "BrainDoubles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tuvela {
namespace {

using test::spinUntil;

// One argument of a program: at most 128 KiB with its terminating zero.
constexpr qsizetype argumentLimit = 128 * 1024 - 1;

// Brains on "another computer": a stand-in ssh runs the remote command with this machine's
// shell, in a home and a runtime folder of the test's own, where the stand-in agent is installed
// under the real programs' names. The command text the brains send is what is tested.
class RemoteBrain : public ::testing::Test {
protected:
    void SetUp() override {
        home = dir.path() + "/home";
        runtime = dir.path() + "/run";
        ASSERT_TRUE(QDir().mkpath(home + "/.local/bin"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* name : {"claude", "agy"})
            ASSERT_TRUE(QFile::link(TUVELA_FAKE_AGENT, home + "/.local/bin/" + name));
        ssh = dir.path() + "/ssh";
        QFile script(ssh);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/bash\n"
                     "while [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\n"
                     "[ \"$2\" = box ] && [ -n \"$DIR\" ] || exit 9\n"
                     "export HOME=\"$DIR/home\" XDG_RUNTIME_DIR=\"$DIR/run\"\n"
                     "exec /bin/bash -c \"$3\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The launch as the program makes it, through the stand-in ssh.
    Launch over(Launch launch) const {
        launch.path = ssh;
        launch.environment.insert("DIR", dir.path());
        launch.environment.insert("FAKE_AGENT_LOG", dir.path() + "/log");
        launch.environment.insert("FAKE_AGENT_PROMPT", dir.path() + "/prompt");
        return launch;
    }

    QString folder() const { return runtime + "/tuvela"; }

    QTemporaryDir dir;
    QString home, runtime, ssh;
};

// A system prompt too long for one argument goes to a file in the owner's folder there, written
// before the program starts, that only the owner reads. (That the file goes when the program ends
// is seen against a real sshd: the stand-in cannot close the link as sshd does.)
TEST_F(RemoteBrain, ALongSystemPromptIsWrittenThereFirst) {
    // Apostrophes and quotes too: the prompt never passes through a shell as text.
    const QString prompt = QString(70000, QChar(0x0457)) + "\nit's \"$(touch pwned)\" `x`";
    const ClaudeBrain::Plan plan = ClaudeBrain::plan("claude-sonnet-5-6", Effort::low, "box", prompt);
    EXPECT_EQ(plan.remotePrompt, prompt);
    EXPECT_TRUE(plan.promptFile.startsWith("system-prompt-")) << plan.promptFile.toStdString();
    for (const QString& argument : plan.launch.arguments)
        EXPECT_LE(argument.toUtf8().size(), argumentLimit);
    EXPECT_TRUE(plan.launch.arguments.back().contains("'--system-prompt-file' '" + plan.promptFile + "'"));

    auto brain = std::make_shared<ClaudeBrain>(over(plan.launch), Clock::system(), BrainTiming{}, plan.promptFile,
                                               plan.remotePrompt);
    ASSERT_EQ(test::startBrain(*brain), std::nullopt);
    auto reading = test::startReading(brain->turn("hello", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return reading->ended; }));
    EXPECT_EQ(reading->error, std::nullopt);
    EXPECT_EQ(reading->text(), "Turn 1\n");

    QFile copy(dir.path() + "/prompt");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(copy.readAll()), prompt);
    const QString there = folder() + "/" + plan.promptFile;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(there).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pwned"));

    brain->stop();

    // A prompt that fits is an argument, as before.
    const ClaudeBrain::Plan small = ClaudeBrain::plan("claude-sonnet-5-6", Effort::low, "box", "Be brief.");
    EXPECT_TRUE(small.remotePrompt.isEmpty());
    EXPECT_TRUE(small.promptFile.isEmpty());
    EXPECT_TRUE(small.launch.arguments.back().contains("'--system-prompt' 'Be brief.'"));
}

// Where the folder there is not the owner's own, nothing is written and the owner is told.
TEST_F(RemoteBrain, APromptIsNeverWrittenIntoAForeignFolder) {
    const QString elsewhere = dir.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder()));
    const ClaudeBrain::Plan plan = ClaudeBrain::plan("claude-sonnet-5-6", Effort::low, "box", QString(140000, 'x'));
    auto brain = std::make_shared<ClaudeBrain>(over(plan.launch), Clock::system(), BrainTiming{}, plan.promptFile,
                                               plan.remotePrompt);
    EXPECT_EQ(test::startBrain(*brain), "Робоча тека Tuvela на box чужа або є посиланням: прибери її там і спробуй знову");
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// The agent's session is opened in the owner's folder on its own computer, not in a folder of
// this one.
TEST_F(RemoteBrain, TheAgentThereWorksInTheFolderThere) {
    auto brain = std::make_shared<ACPBrain>(over(Launch::cli("agy", {"acp"}, "box")), "gemini-3-flash-low", "Be brief.");
    ASSERT_EQ(test::startBrain(*brain), std::nullopt);
    const auto opened = test::linesWith(dir.path() + "/log", "method", "session/new");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QString::fromStdString(opened[0]["params"]["cwd"]), folder());
    brain->stop();

    EXPECT_EQ(ACPBrain::remoteFolder("Welcome!\r\ntuvela folder /run/user/7/tuvela\r\n"), "/run/user/7/tuvela");
    EXPECT_EQ(ACPBrain::remoteFolder("tuvela folder relative\n"), "");
    EXPECT_EQ(ACPBrain::remoteFolder(""), "");
}

} // namespace
} // namespace tuvela
