#include "Kernel/Places.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/Launch.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

// Keeps PATH, Path and HOME as they were around each test.
class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PATH", "Path", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        Launch::forget();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        Launch::forget();
    }
    static void makeTool(const QString& folder, const QString& name) {
        QDir().mkpath(folder);
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LaunchQuote, SingleQuotesEveryWord) {
    struct Case {
        QString text, quoted;
    } cases[] = {{"it's", "'it'\\''s'"}, {"", "''"}, {"a b", "'a b'"}, {"$HOME;rm", "'$HOME;rm'"}};
    for (const auto& c : cases)
        EXPECT_EQ(Launch::quote(c.text), c.quoted) << c.text.toStdString();
}

TEST_F(Environment, SearchPathIsExtendedUnderItsOwnName) {
    ::setenv("HOME", "/home/o", 1);
    QString folders = "/home/o/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/home/o/.npm-global/bin:/home/o/bin:"
                      "/home/o/.claude/local";
    ::unsetenv("PATH");
    auto bare = Launch::cli("claude", {}, "box");
    EXPECT_EQ(bare.environment.value("PATH"), "/usr/bin:/bin:" + folders);

    ::setenv("Path", "/x/bin", 1);
    auto mixed = Launch::cli("claude", {}, "box");
    EXPECT_EQ(mixed.environment.value("Path"), "/x/bin:" + folders);
    EXPECT_FALSE(mixed.environment.contains("PATH"));
}

TEST_F(Environment, VariablesReplaceInheritedOnes) {
    ::setenv("HOME", "/home/o", 1);
    auto launch = Launch::cli("claude", {}, "box", {{"HOME", "/elsewhere"}, {"X_ONE", "1"}});
    EXPECT_EQ(launch.environment.value("HOME"), "/elsewhere");
    EXPECT_EQ(launch.environment.value("X_ONE"), "1");
}

TEST_F(Environment, RemoteLaunchQuotesEveryWordAndEndsSshOptions) {
    auto launch = Launch::cli("claude", {"-p", "a b"}, "box", {{"CLAUDE_CODE_CLASSIFIER_SUMMARY", "0"}});
    EXPECT_EQ(launch.path, "/usr/bin/ssh");
    QStringList expected{"-T", "-o", "BatchMode=yes", "-o", "ConnectTimeout=8", "--", "box",
                         "mkdir -p /tmp/tuvela && cd /tmp/tuvela && PATH=\"$HOME/.local/bin:$PATH\" exec env "
                         "CLAUDE_CODE_CLASSIFIER_SUMMARY='0' 'claude' '-p' 'a b'"};
    EXPECT_EQ(launch.arguments, expected);
    EXPECT_EQ(launch.folder, System::workFolder());
}

TEST_F(Environment, HostThatLooksLikeAnOptionIsRefused) {
    for (QString host : {"-oProxyCommand=touch /tmp/x", "-p22"})
        EXPECT_THROW(Launch::cli("claude", {}, host), TuvelaError) << host.toStdString();
}

// A stand-in ssh shows what the remote side would run: it prints its arguments, one a line.
TEST_F(Environment, StandInSshRunsTheRemoteCommandLine) {
    QTemporaryDir dir;
    QString fakeSsh = dir.path() + "/ssh";
    QFile file(fakeSsh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Runs the remote command line as the remote shell would, with /tmp/tuvela left to mkdir.
    file.write("#!/bin/sh\nshift 6\nhost=$1; shift\nexec /bin/sh -c \"$1\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto launch = Launch::cli("printf", {"%s|", "it's", "$HOME"}, "box", {{"GREETING", "a'b"}});
    QStringList arguments = launch.arguments;
    QProcess run;
    run.start(fakeSsh, arguments);
    ASSERT_TRUE(run.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()), "it's|$HOME|");
}

TEST_F(Environment, LookupFindsTheFirstFolderAndRemembersMisses) {
    QTemporaryDir dir;
    QString first = dir.path() + "/first", home = dir.path() + "/home";
    ::setenv("HOME", home.toUtf8().constData(), 1);
    ::setenv("PATH", (first + "::/nonexistent").toUtf8().constData(), 1);
    auto clock = std::make_shared<test::ManualClock>();

    EXPECT_EQ(Launch::find("tool", clock), std::nullopt);
    makeTool(home + "/.local/bin", "tool");
    EXPECT_EQ(Launch::find("tool", clock), std::nullopt) << "a miss is remembered";
    clock->advance(9s);
    EXPECT_EQ(Launch::find("tool", clock), std::nullopt);
    clock->advance(1s);
    EXPECT_EQ(Launch::find("tool", clock), home + "/.local/bin/tool") << "extra folders are searched";

    makeTool(first, "other");
    makeTool(home + "/.local/bin", "other");
    EXPECT_EQ(Launch::find("other", clock), first + "/other") << "the search path comes first";

    QFile::setPermissions(first + "/plain", QFile::ReadOwner);
    QDir().mkpath(first + "/folder");
    EXPECT_EQ(Launch::find("folder", clock), std::nullopt);
}

TEST_F(Environment, MissingProgramHereFailsButNotOnAnotherComputer) {
    QTemporaryDir dir;
    ::setenv("HOME", dir.path().toUtf8().constData(), 1);
    ::setenv("PATH", dir.path().toUtf8().constData(), 1);
    try {
        Launch::cli("codex-not-here", {});
        FAIL() << "no error";
    } catch (const TuvelaError& error) {
        EXPECT_EQ(error.message(), "Не знайшов програму codex-not-here на цьому комп'ютері");
    }
    EXPECT_NO_THROW(Launch::cli("codex-not-here", {}, "box"));
    makeTool(dir.path(), "codex-here");
    auto launch = Launch::cli("codex-here", {"a"});
    EXPECT_EQ(launch.path, dir.path() + "/codex-here");
    EXPECT_EQ(launch.arguments, QStringList{"a"});
}

TEST(Places, PrivateTempIsOursAndClosed) {
    auto temp = privateTemp();
    ASSERT_TRUE(temp);
    struct stat info {};
    ASSERT_EQ(::lstat(temp->toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(System::workFolder(), *temp + "/tuvela");
}

TEST(Places, FolderThatIsALinkIsNotUsed) {
    QTemporaryDir dir;
    QString runtime = dir.path() + "/run";
    QDir().mkpath(runtime);
    QDir().mkpath(dir.path() + "/elsewhere");
    QFile::link(dir.path() + "/elsewhere", runtime + "/tuvela");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.toUtf8().constData(), 1);
    EXPECT_EQ(privateTemp(), std::nullopt);
    ::unlink((runtime + "/tuvela").toUtf8().constData());
    EXPECT_EQ(privateTemp(), runtime + "/tuvela");
    if (keep)
        ::setenv("XDG_RUNTIME_DIR", keep->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace tuvela
