/*
 * Checks how a program name, its arguments, an optional host and extra variables become something
 * to start: a path, an argument list, an environment and a working folder. Without a host the
 * program is looked up on this computer; with one, the command is quoted into a single line and
 * handed to ssh. Several cases run the produced shell text for real to see what the far side would
 * do with it. The process environment and the remembered lookups are shared by the whole test
 * program, so the fixture resets both around its tests.
 */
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
    // Lookups are remembered, so they are forgotten both before and after a test; a result found
    // under another PATH would otherwise leak in.
    void SetUp() override {
        for (const char* name : {"PATH", "Path", "HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied because the memory getenv points to may change with a later
            // setenv. An absent value is kept apart from an empty one, so that TearDown unsets the
            // variable instead of setting it to "".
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
        // A newly created file has no execute bit, and without it the file would not count as a
        // program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LaunchQuote, SingleQuotesEveryWord) {
    // A quote inside a word closes the quoted part, adds an escaped quote and opens a new part, so
    // it's becomes 'it'\''s'. An empty word must still become '' or the shell would lose the
    // argument.
    struct Case {
        QString text, quoted;
    } cases[] = {{"it's", "'it'\\''s'"}, {"", "''"}, {"a b", "'a b'"}, {"$HOME;rm", "'$HOME;rm'"}};
    for (const auto& c : cases)
        EXPECT_EQ(Launch::quote(c.text), c.quoted) << c.text.toStdString();
}

TEST_F(Environment, SearchPathIsExtendedUnderItsOwnName) {
    ::setenv("HOME", "/home/o", 1);
    // The folders under /home/o follow HOME, which is why it is set first. Their order matters,
    // since an earlier folder wins a lookup.
    QString folders = "/home/o/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/home/o/.npm-global/bin:/home/o/bin:"
                      "/home/o/.claude/local";
    ::unsetenv("PATH");
    // Naming a host means "claude" need not be installed here. With no PATH at all, /usr/bin:/bin
    // stands at the front.
    auto bare = Launch::cli("claude", {}, "box");
    EXPECT_EQ(bare.environment.value("PATH"), "/usr/bin:/bin:" + folders);

    ::setenv("Path", "/x/bin", 1);
    auto mixed = Launch::cli("claude", {}, "box");
    EXPECT_EQ(mixed.environment.value("Path"), "/x/bin:" + folders);
    // Only the variable that was present is extended; a second one under the usual name would
    // leave two competing search paths.
    EXPECT_FALSE(mixed.environment.contains("PATH"));
}

TEST_F(Environment, VariablesReplaceInheritedOnes) {
    ::setenv("HOME", "/home/o", 1);
    // HOME is both inherited and given here, and the given value wins.
    auto launch = Launch::cli("claude", {}, "box", {{"HOME", "/elsewhere"}, {"X_ONE", "1"}});
    EXPECT_EQ(launch.environment.value("HOME"), "/elsewhere");
    EXPECT_EQ(launch.environment.value("X_ONE"), "1");
}

TEST_F(Environment, RemoteLaunchQuotesEveryWordAndEndsSshOptions) {
    // Every ssh: no prompt, bounded connect, a frozen link noticed in seconds, options ended.
    EXPECT_EQ(System::sshArguments("box", "true"),
              QStringList({"-T", "-o", "BatchMode=yes", "-o", "ConnectTimeout=8", "-o", "ServerAliveInterval=5", "-o",
                           "ServerAliveCountMax=2", "--", "box", "true"}));
    auto launch = Launch::cli("claude", {"-p", "a b"}, "box", {{"CLAUDE_CODE_CLASSIFIER_SUMMARY", "0"}});
    EXPECT_EQ(launch.path, "/usr/bin/ssh");
    // The parts are joined with &&, so nothing runs if the work folder is refused. $HOME and $PATH
    // stand in double quotes for the remote shell to expand, while the arguments are single-quoted
    // and arrive literally. Variables travel in the command line through env, because ssh does not
    // by default pass on the environment it was started with.
    QStringList expected = System::sshArguments(
        "box", System::remoteWorkFolder() + " && PATH=\"$HOME/.local/bin:$PATH\" exec env "
                                            "CLAUDE_CODE_CLASSIFIER_SUMMARY='0' 'claude' '-p' 'a b'");
    EXPECT_EQ(launch.arguments, expected);
    EXPECT_EQ(launch.folder, System::workFolder());
}

// The remote work folder is the owner's own: made 0700 under the runtime folder, and refused when
// someone else's or a link; a folder here is tightened the same way.
TEST_F(Environment, TheWorkFolderThereIsTheOwnersOwn) {
    QTemporaryDir dir;
    // Runs the folder-entering text in a local shell, with the given folder posing as the runtime
    // folder, and returns the exit status and the non-empty output lines.
    auto enter = [&](const QString& runtime) {
        QProcess shell;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        shell.setProcessEnvironment(env);
        // On success this prints three lines: the folder, its mode and the mode of a file created
        // in it. stat -c is the GNU form.
        shell.start("/bin/sh", {"-c", System::remoteWorkFolder() + " && pwd && touch made && stat -c %a . made"});
        EXPECT_TRUE(shell.waitForFinished(10000));
        return std::pair{shell.exitCode(), QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
    };
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(runtime);
    auto [status, lines] = enter(runtime);
    EXPECT_EQ(status, 0);
    // The file's 600 shows that the entering text also narrows the umask: touch asks for 666, and
    // a mask of 077 leaves 600.
    EXPECT_EQ(lines, QStringList({runtime + "/tuvela", "700", "600"}));

    // A link planted where the folder goes is not followed.
    const QString planted = dir.path() + "/planted";
    QDir().mkpath(planted);
    const QString other = dir.path() + "/other";
    QDir().mkpath(other);
    // The first argument is what the link points to, the second is the link itself.
    QFile::link(planted, other + "/tuvela");
    auto [refused, said] = enter(other);
    // The special status lets the caller tell a refused folder from a failure of the program.
    // Empty output shows that the chain stopped before pwd.
    EXPECT_EQ(refused, System::foreignFolderStatus);
    EXPECT_TRUE(said.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(planted + "/made"));
}

// ssh's own English, as OpenSSH writes it, told to the owner in one sentence with the next step.
TEST(SshTrouble, SshsWordsBecomeOneSentenceWithTheNextStep) {
    const QString down = "Комп'ютер box вимкнений або недосяжний: увімкни його або перевір мережу";
    // ssh reports its own failures with 255, and 127 is the usual status for a command that was
    // not found. An unknown key and a changed key both end in "Host key verification failed.", so
    // the text before it has to decide. A plain failure of the program itself gives no sentence,
    // which leaves its own message to be shown.
    const struct {
        int status;
        const char* errors;
        std::optional<QString> sentence;
    } cases[] = {
        {255, "ssh: connect to host box port 22: Connection refused", down},
        {255, "ssh: connect to host box port 22: Connection timed out", down},
        {255, "ssh: Could not resolve hostname box: Name or service not known", down},
        {255, "Timeout, server box not responding.", down},
        {255, "me@box: Permission denied (publickey).", "Комп'ютер box не прийняв ключ ssh: додай свій ключ у ~/.ssh/authorized_keys там"},
        {255, "No ED25519 host key is known for box and you have requested strict checking.\nHost key verification failed.",
         "Ключ комп'ютера box ще не відомий: з'єднайся з ним раз вручну (ssh box)"},
        {255, "@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nHost key verification failed.",
         "Ключ комп'ютера box змінився: з'ясуй чому й з'єднайся з ним раз вручну"},
        {255, "something new", "Не вдалося з'єднатися з box через ssh: з'єднайся з ним раз вручну, щоб побачити чому"},
        {127, "env: 'claude': No such file or directory", "Програми claude немає на box: встанови її там"},
        {System::foreignFolderStatus, "tuvela: the work folder /run/user/1000/tuvela is not the owner's own",
         "Робоча тека Tuvela на box чужа або є посиланням: прибери її там і спробуй знову"},
        {1, "fatal: cannot reach the service", std::nullopt},
        {0, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(System::sshTrouble(c.status, c.errors, "box", "claude"), c.sentence) << c.errors;
}

TEST_F(Environment, HostThatLooksLikeAnOptionIsRefused) {
    // ssh would read a host that starts with a dash as an option, and ProxyCommand makes it run a
    // command on this computer. Such a host is refused outright, in addition to the "--" placed
    // before it.
    for (QString host : {"-oProxyCommand=touch /tmp/x", "-p22"})
        EXPECT_THROW(Launch::cli("claude", {}, host), TuvelaError) << host.toStdString();
}

// A stand-in ssh shows what the remote side would run: it prints its arguments, one a line.
TEST_F(Environment, StandInSshRunsTheRemoteCommandLine) {
    QTemporaryDir dir;
    QString fakeSsh = dir.path() + "/ssh";
    QFile file(fakeSsh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Runs the remote command line as the remote shell would, entering the owner's work folder first.
    file.write("#!/bin/sh\nwhile [ \"$1\" != -- ]; do shift; done\nshift\nhost=$1; shift\nexec /bin/sh -c \"$1\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // printf repeats its format for each argument, so the output shows where one ends and the next
    // begins. $HOME must come out unexpanded, and the quote in GREETING would break the whole line
    // if it were not escaped.
    auto launch = Launch::cli("printf", {"%s|", "it's", "$HOME"}, "box", {{"GREETING", "a'b"}});
    QStringList arguments = launch.arguments;
    QProcess run;
    // The arguments are used unchanged; only the program differs from launch.path.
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
    // A miss is kept for ten seconds: at nine it still hides the new tool, and one second later
    // the folders are searched again.
    clock->advance(9s);
    EXPECT_EQ(Launch::find("tool", clock), std::nullopt);
    clock->advance(1s);
    EXPECT_EQ(Launch::find("tool", clock), home + "/.local/bin/tool") << "extra folders are searched";

    makeTool(first, "other");
    makeTool(home + "/.local/bin", "other");
    // The name "other" has not been looked up before, so no remembered miss affects this check.
    EXPECT_EQ(Launch::find("other", clock), first + "/other") << "the search path comes first";

    QFile::setPermissions(first + "/plain", QFile::ReadOwner);
    // A folder normally has execute bits too, so they are not enough for a match; it has to be a
    // file.
    QDir().mkpath(first + "/folder");
    EXPECT_EQ(Launch::find("folder", clock), std::nullopt);
}

TEST_F(Environment, MissingProgramHereFailsButNotOnAnotherComputer) {
    QTemporaryDir dir;
    ::setenv("HOME", dir.path().toUtf8().constData(), 1);
    ::setenv("PATH", dir.path().toUtf8().constData(), 1);
    try {
        // With no host the program must exist here, and its absence is reported before anything is
        // started.
        Launch::cli("codex-not-here", {});
        FAIL() << "no error";
    } catch (const TuvelaError& error) {
        EXPECT_EQ(error.message(), "Не знайшов програму codex-not-here на цьому комп'ютері");
    }
    // For another computer the local lookup is skipped, as what is installed here says nothing
    // about the far side.
    EXPECT_NO_THROW(Launch::cli("codex-not-here", {}, "box"));
    // A new name is used because the miss for the first one may still be remembered.
    makeTool(dir.path(), "codex-here");
    auto launch = Launch::cli("codex-here", {"a"});
    EXPECT_EQ(launch.path, dir.path() + "/codex-here");
    EXPECT_EQ(launch.arguments, QStringList{"a"});
}

TEST(Places, PrivateTempIsOursAndClosed) {
    auto temp = privateTemp();
    ASSERT_TRUE(temp);
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the directory check below
    // instead of passing as its target.
    ASSERT_EQ(::lstat(temp->toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700);
    EXPECT_EQ(info.st_uid, ::getuid());
    // The work folder is one level below the private one, not the same folder.
    EXPECT_EQ(System::workFolder(), *temp + "/tuvela");
}

TEST(Places, FolderThatIsALinkIsNotUsed) {
    QTemporaryDir dir;
    QString runtime = dir.path() + "/run";
    QDir().mkpath(runtime);
    QDir().mkpath(dir.path() + "/elsewhere");
    QFile::link(dir.path() + "/elsewhere", runtime + "/tuvela");
    // This variable is not among those the fixture keeps and the test does not use the fixture, so
    // it is saved and restored by hand.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.toUtf8().constData(), 1);
    // A link in that place gives no folder at all, rather than the link's target.
    EXPECT_EQ(privateTemp(), std::nullopt);
    ::unlink((runtime + "/tuvela").toUtf8().constData());
    // Once the link is gone the same call succeeds, so the earlier refusal is not remembered.
    EXPECT_EQ(privateTemp(), runtime + "/tuvela");
    if (keep)
        ::setenv("XDG_RUNTIME_DIR", keep->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace tuvela
