#include "Hands/DesktopWorkspace.h"

#include "MacKit/fake/Desktop.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// The workspace over an in-memory desktop whose windows belong to real processes of this test:
// the test program itself (the assistant), a child it starts (the owner's program) and another
// that stands for the desktop's panel and tray host.
class DesktopWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        child.start("sleep", {"30"});
        ASSERT_TRUE(child.waitForStarted());
        panel.start("sleep", {"31"});
        ASSERT_TRUE(panel.waitForStarted());
        using Kind = WindowInfo::Kind;
        desktop->setWindows({
            {11, self, "Face", "tuvela", "Tuvela", {}},
            {12, panel.processId(), "Panel", "panel", "Panel", {}, Kind::dock},
            {13, panel.processId(), "Tray", "tray", "Tray", {}, Kind::tray},
            {21, child.processId(), "Sleep front", "sleep", "Sleeper", {}},
            {22, child.processId(), "Sleep back", "sleep", "Sleeper", {}},
            // The same program draws the desktop's background too.
            {23, child.processId(), "Desktop", "sleep", "Sleeper", {}, Kind::desktop},
            // A window of a process that is gone, and one that does not say whose it is.
            {31, 999999999, "Gone", "gone", "Gone", {}},
            {41, 0, "Nobody", "nobody", "Nobody", {}},
        });
    }
    void TearDown() override {
        for (QProcess* process : {&child, &panel}) {
            process->kill();
            process->waitForFinished();
        }
    }

    QProcess child;
    QProcess panel;
    const std::int64_t self = QCoreApplication::applicationPid();
    std::shared_ptr<fake::Desktop> desktop = std::make_shared<fake::Desktop>();
    DesktopWorkspace workspace{desktop, std::make_shared<Processes>(Clock::system())};
};

TEST_F(DesktopWorkspaceTest, RunningProgramsAreTheLiveProcessesBehindTheWindows) {
    // Never the assistant itself, nor the panel and the tray host.
    const QList<Running> running = workspace.running();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running[0].process, *Processes::find(child.processId()));
    EXPECT_EQ(running[0].name, "Sleeper");
    EXPECT_EQ(running[0].executable, Processes::resolve("sleep"));

    const QList<LeftAlone> left = workspace.leftAlone();
    EXPECT_TRUE(left.contains(LeftAlone{"Tuvela", LeftAlone::Why::assistant}));
    EXPECT_TRUE(left.contains(LeftAlone{QCoreApplication::applicationName(), LeftAlone::Why::assistant}));
    EXPECT_TRUE(left.contains(LeftAlone{"Panel", LeftAlone::Why::desktop}));
    EXPECT_TRUE(left.contains(LeftAlone{"Tray", LeftAlone::Why::desktop}));
    EXPECT_TRUE(left.contains(LeftAlone{"Sleeper", LeftAlone::Why::desktop})) << "its background window";

    const auto front = workspace.front();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->process.pid, self);
}

TEST_F(DesktopWorkspaceTest, ActsOnEveryWindowOfTheProcessOnly) {
    const Process sleeper = *Processes::find(child.processId());
    EXPECT_TRUE(workspace.hasWindow(sleeper));
    // Back to front, so that its front-most window ends in front.
    // Its desktop background is neither raised nor closed.
    workspace.activate(sleeper);
    EXPECT_EQ(desktop->activated(), QList<std::uint64_t>({22, 21}));
    EXPECT_EQ(desktop->front()->id, 21u);

    workspace.askToClose(sleeper);
    EXPECT_EQ(desktop->closed(), QList<std::uint64_t>({21, 22}));
    EXPECT_FALSE(workspace.hasWindow(sleeper));
    // Its windows are gone, the process is not.
    EXPECT_FALSE(workspace.ended(sleeper));
}

TEST_F(DesktopWorkspaceTest, AReusedProcessIdIsAnotherProcess) {
    Process sleeper = *Processes::find(child.processId());
    EXPECT_FALSE(Processes::ended(sleeper));
    Process older = sleeper;
    older.started -= 1;
    EXPECT_TRUE(Processes::ended(older));
    EXPECT_FALSE(workspace.hasWindow(older));
    child.kill();
    child.waitForFinished();
    EXPECT_TRUE(Processes::ended(sleeper));
    EXPECT_TRUE(Processes::ended(Process{999999999, 0}));
}

TEST_F(DesktopWorkspaceTest, ARunningProgramIsReachedNotStartedAgain) {
    const Process sleeper = *Processes::find(child.processId());
    const Launchable program{{}, {"sleep", "5"}};
    EXPECT_TRUE(workspace.runs(workspace.running()[0], program));
    EXPECT_FALSE(workspace.runs(Running{{}, "Self", QCoreApplication::applicationFilePath()}, program));

    const auto reached = test::run(workspace.launch(program));
    ASSERT_TRUE(std::holds_alternative<Process>(reached));
    EXPECT_EQ(std::get<Process>(reached), sleeper);
    EXPECT_EQ(desktop->activated(), QList<std::uint64_t>({22, 21}));

    const auto failed = test::run(workspace.launch(Launchable{{}, {"/nonexistent/program"}}));
    ASSERT_TRUE(std::holds_alternative<QString>(failed));
    EXPECT_TRUE(std::get<QString>(failed).contains("No such file")) << std::get<QString>(failed).toStdString();
}

TEST(Processes, StartsAwayFromOurProcessGroup) {
    Processes processes(Clock::system());
    const auto started = test::run(processes.start({"sleep", "5"}));
    ASSERT_TRUE(std::holds_alternative<Process>(started));
    const Process process = std::get<Process>(started);
    EXPECT_FALSE(Processes::ended(process));
    EXPECT_NE(::getpgid(pid_t(process.pid)), ::getpgrp());
    // Its own session's leader, once it has made it.
    EXPECT_TRUE(test::spinUntil([&] { return ::getsid(pid_t(process.pid)) == pid_t(process.pid); }));
    ::kill(pid_t(process.pid), SIGKILL);
    ASSERT_TRUE(test::spinUntil([&] { return Processes::ended(process); }));
}

// A launcher that starts its program in the background and ends at once: the program no longer
// descends from it, but is still in the session it led; nothing else is.
TEST(Processes, ALaunchersBackgroundChildStaysInItsSession) {
    QTemporaryDir folder;
    const QString told = folder.filePath("child");
    Processes processes(Clock::system());
    const auto started = test::run(processes.start({"/bin/sh", "-c", "sleep 30 & echo $! > \"$0\"", told}));
    ASSERT_TRUE(std::holds_alternative<Process>(started));
    const Process launcher = std::get<Process>(started);
    std::optional<Process> child;
    ASSERT_TRUE(test::spinUntil([&] {
        QFile file(told);
        const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        child = pid > 0 ? Processes::find(pid) : std::nullopt;
        return child && Processes::ended(launcher);
    }, 10000));
    EXPECT_FALSE(Processes::descends(*child, launcher));
    EXPECT_TRUE(Processes::inSessionOf(*child, launcher));
    EXPECT_FALSE(Processes::inSessionOf(*Processes::find(QCoreApplication::applicationPid()), launcher));
    ::kill(pid_t(child->pid), SIGKILL);
    EXPECT_TRUE(test::spinUntil([&] { return Processes::ended(*child); }));
}

// A started program's toolkit is told to load the accessibility bridge, beside what the session
// names already, so that a GTK 2 program can be read even where the session does not name it.
TEST(Processes, AStartedProgramLoadsTheAccessibilityBridge) {
    const std::pair<const char*, QString> cases[] = {
        {nullptr, "gail:atk-bridge"},
        {"", "gail:atk-bridge"},
        {"gail:atk-bridge", "gail:atk-bridge"},
        {"canberra-gtk-module", "canberra-gtk-module:gail:atk-bridge"},
        {"atk-bridge", "atk-bridge:gail"},
    };
    for (const auto& [session, started] : cases) {
        QProcessEnvironment environment;
        if (session)
            environment.insert("GTK_MODULES", session);
        EXPECT_EQ(Processes::withAccessibility(environment).value("GTK_MODULES"), started) << (session ? session : "none");
    }
    QTemporaryDir folder;
    const QString told = folder.filePath("modules");
    Processes processes(Clock::system());
    const auto launched = test::run(processes.start({"/bin/sh", "-c", "printf %s \"$GTK_MODULES\" > \"$0.part\" && mv \"$0.part\" \"$0\"", told}));
    ASSERT_TRUE(std::holds_alternative<Process>(launched));
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(told); }, 10000));
    QFile file(told);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).split(':').contains("atk-bridge"));
}

} // namespace
} // namespace tuvela
