#include "ProcessKit/Launch.h"
#include "ProcessKit/Shell.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::spinUntil;

bool gone(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    QByteArray line = stat.readAll();
    auto close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] == 'Z';
}

pid_t readPid(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

TEST(Shell, ReturnsOutputErrorsAndStatus) {
    struct Case {
        QString path;
        QStringList arguments;
        std::optional<QString> input;
        QString output, errors;
        int status;
    } cases[] = {
        {"/bin/cat", {}, "hi", "hi", "", 0},
        {"/bin/cat", {}, std::nullopt, "", "", 0},
        {"/bin/sh", {"-c", "printf 'out'; printf 'err' >&2; exit 3"}, std::nullopt, "out", "err", 3},
        {"/bin/sh", {"-c", "printf '\\377ok'"}, std::nullopt, QString::fromUtf8("\uFFFDok"), "", 0},
        {"/bin/sh", {"-c", "exit 0"}, QString(300000, 'x'), "", "", 0},
    };
    for (const auto& c : cases) {
        Shell::Result result = run(Shell::run(c.path, c.arguments, c.input, 30));
        EXPECT_EQ(result.output, c.output) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.late);
    }
}

TEST(Shell, MissingProgramGivesMinusOneAndADescription) {
    auto result = run(Shell::run("/nonexistent/program", {}, std::nullopt, 5));
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_FALSE(result.errors.isEmpty());
}

TEST(Shell, TimeOutEndsTheProgramAndEscalatesWhenTermIsIgnored) {
    struct Case {
        const char* script;
        bool ignoresTerm;
    } cases[] = {{"touch ready; exec sleep 30", false}, {"trap '' TERM; touch ready; while :; do :; done", true}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        auto clock = std::make_shared<test::ManualClock>();
        std::optional<Shell::Result> result;
        QStringList arguments{"-c", "cd " + dir.path() + " && " + QString(c.script)};
        auto task = [&]() -> QCoro::Task<> {
            Shell::Result got = co_await Shell::run("/bin/sh", arguments, std::nullopt, 1, never(), clock);
            result = got;
        };
        auto running = task();
        // Time moves only once the program is ready for it (its trap set).
        ASSERT_TRUE(spinUntil([&] { return clock->sleepers() == 1 && QFile::exists(dir.filePath("ready")); }));
        clock->advance(999ms);
        EXPECT_EQ(clock->sleepers(), 1) << "the time-out came early: " << c.script;
        clock->advance(1ms);
        if (c.ignoresTerm) {
            // SIGTERM went unheard; SIGKILL follows 3 s later, not before.
            ASSERT_TRUE(spinUntil([&] { return clock->sleepers() == 1; })) << c.script;
            clock->advance(2999ms);
            EXPECT_EQ(clock->sleepers(), 1) << c.script;
            EXPECT_FALSE(result.has_value()) << c.script;
            clock->advance(1ms);
        }
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); })) << c.script;
        EXPECT_EQ(result->status, c.ignoresTerm ? SIGKILL : SIGTERM) << c.script;
        EXPECT_TRUE(result->late) << c.script;
    }
}

TEST(Shell, ACancelledRunNeverStartsItsProgram) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    Cancel cancel;
    cancel.cancel();
    Shell::Result result = run(Shell::run("/bin/sh", {"-c", "touch " + marker}, std::nullopt, 30, cancel));
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(result.errors.isEmpty());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(Shell, CancellingEndsTheWholeTreeAndStillReturns) {
    QTemporaryDir dir;
    QString pidFile = dir.path() + "/child";
    Cancel cancel;
    std::optional<Shell::Result> result;
    QStringList arguments{"-c", "sleep 30 & echo $! > " + pidFile + "; printf started; wait"};
    auto task = [&]() -> QCoro::Task<> {
        Shell::Result got = co_await Shell::run("/bin/sh", arguments, std::nullopt, 60, cancel);
        result = got;
    };
    auto running = task();
    ASSERT_TRUE(spinUntil([&] { return readPid(pidFile) > 0; }));
    pid_t child = readPid(pidFile);
    cancel.cancel();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, SIGTERM);
    EXPECT_EQ(result->output, "started");
    EXPECT_TRUE(spinUntil([&] { return gone(child); }));
}

// No program of an ended tree runs on: a shell whose child is ended first would otherwise go on
// to its next command before its own signal arrives.
TEST(Shell, NothingOfAnEndedTreeRunsOn) {
    QTemporaryDir dir;
    const QString ready = dir.filePath("ready"), late = dir.filePath("late");
    Cancel cancel;
    std::optional<Shell::Result> result;
    QStringList arguments{"-c", "sleep 30 & sleep 30 & touch " + ready + "; wait -n; echo >" + late + "; wait"};
    auto task = [&]() -> QCoro::Task<> {
        Shell::Result got = co_await Shell::run("/bin/bash", arguments, std::nullopt, 60, cancel);
        result = got;
    };
    auto running = task();
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(ready); }));
    cancel.cancel();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, SIGTERM);
    EXPECT_FALSE(QFile::exists(late));
}

TEST(Shell, DescendantHoldingTheOutputDoesNotHoldTheResult) {
    QTemporaryDir dir;
    QString pidFile = dir.path() + "/child";
    auto clock = std::make_shared<test::ManualClock>();
    std::optional<Shell::Result> result;
    QStringList arguments{"-c", "sleep 30 & echo $! > " + pidFile + "; exit 4"};
    auto task = [&]() -> QCoro::Task<> {
        Shell::Result got = co_await Shell::run("/bin/sh", arguments, std::nullopt, 60, never(), clock);
        result = got;
    };
    auto running = task();
    ASSERT_TRUE(spinUntil([&] { return readPid(pidFile) > 0; }));
    // The wait for the readers starts once the shell has gone; until then only the time-out waits.
    for (int i = 0; i < 20 && !result; ++i) {
        clock->advance(2s);
        spinUntil([&] { return result.has_value(); }, 100);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, 4);
    ::kill(readPid(pidFile), SIGKILL);
}

} // namespace
} // namespace tuvela

namespace tuvela {
namespace {

TEST(SystemEnd, EndsChildAndGrandchildBeforeTheProcess) {
    QTemporaryDir dir;
    QString log = dir.path() + "/log";
    // Each level notes its own end; the grandchild must be first and the process itself last.
    auto script = [&](const QString& name, const QString& body) {
        QFile file(dir.path() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(body.toUtf8());
        return dir.path() + "/" + name;
    };
    const QString up = dir.path() + "/up";
    QString grandchild = script("grandchild", "trap 'echo grandchild >> " + log + "; exit' TERM\n"
                                              ": > " + up + "\nwhile :; do sleep 0.05; done\n");
    QString child = script("child", "trap 'sleep 0.2; echo child >> " + log + "; exit' TERM\n/bin/sh " + grandchild + " & wait\n");
    QString top = "trap 'sleep 0.4; echo top >> " + log + "; exit' TERM; /bin/sh " + child + " & wait";
    QProcess process;
    process.start("/bin/sh", {"-c", top});
    ASSERT_TRUE(process.waitForStarted());
    // The grandchild says it runs (its trap is set by then): no search among the machine's processes.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(up); }));
    System::end(pid_t(process.processId()));
    ASSERT_TRUE(process.waitForFinished(5000));
    QFile file(log);
    ASSERT_TRUE(spinUntil([&] { return file.exists() && file.size() > 0; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(spinUntil([&] { return file.size() >= 21; }));
    EXPECT_EQ(file.readAll(), "grandchild\nchild\ntop\n");
}

} // namespace
} // namespace tuvela
