#include "Hands/Launcher.h"
#include "Hands/Processes.h"

#include "Drive.h"
#include "FakeWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/Printers.h"

#include <gtest/gtest.h>

#include <future>

#include <unistd.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

class LauncherTest : public ::testing::Test {
protected:
    // Every look at the desktop happened off the main thread.
    void TearDown() override { EXPECT_EQ(workspace->onMain.load(), 0); }

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath("galculator.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString("[Desktop Entry]\nType=Application\nName=Galculator\nName[uk]=Калькулятор\n"
                           "Exec=galculator\n")
                       .toUtf8());
        file.close();
        catalogue = std::make_shared<Catalogue>(QStringList{folder.path()}, clock);
        workspace->launchAnswer = calculator.process;
    }


    // The launched program comes to the front with a window at the given check.
    void frontAt(int check) {
        workspace->onFront = [this, check](int call) {
            if (call == check) {
                workspace->frontmost = calculator;
                workspace->windowed.insert(calculator.process.pid);
            }
        };
    }

    QTemporaryDir folder;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeWorkspace> workspace = std::make_shared<test::FakeWorkspace>();
    std::shared_ptr<Catalogue> catalogue;
    const Running calculator{{100, 7}, "Galculator", "/usr/bin/galculator"};
    const Running terminal{{5, 1}, "XTerm", "/usr/bin/xterm"};
};


TEST_F(LauncherTest, FilesAndFoldersGoToTheirHandler) {
    Launcher launcher(workspace, catalogue, clock);
    workspace->files = {"/home/owner/Documents", "/tmp/a b; rm -rf ~.txt", "/home/owner/notes.txt",
                        "/home/ann", "/home/ann/Shared/plan.odt"};
    workspace->homes = {{"ann", "/home/ann"}};
    struct Case {
        QString target;
        QString handed;
    };
    const Case cases[] = {
        {"~/Documents", "/home/owner/Documents"},
        // Another user's home, alone or with a path below it.
        {"~ann", "/home/ann"},
        {"~ann/Shared/plan.odt", "/home/ann/Shared/plan.odt"},
        // Handed over as one argument, whatever it holds.
        {"/tmp/a b; rm -rf ~.txt", "/tmp/a b; rm -rf ~.txt"},
        // A dotted word that names a file in the home folder is that file, never a host.
        {"notes.txt", "/home/owner/notes.txt"},
    };
    for (const Case& c : cases) {
        workspace->handed.clear();
        const test::Driven driven = test::drive(launcher.open(c.target), *clock);
        EXPECT_EQ(driven.result, "ok, opened") << c.target.toStdString();
        EXPECT_EQ(driven.waited, 0ms) << c.target.toStdString();
        EXPECT_EQ(workspace->handed, QStringList{c.handed}) << c.target.toStdString();
    }
    // A user that does not exist leaves the text as written: no such file.
    workspace->handed.clear();
    EXPECT_EQ(test::drive(launcher.open("~nobody/Shared"), *clock).result, "failed: no app named ~nobody/Shared");
    EXPECT_TRUE(workspace->handed.isEmpty());
    workspace->handlerTakes = false;
    EXPECT_EQ(test::drive(launcher.open("~/Documents"), *clock).result, "failed to open the file");
    EXPECT_EQ(test::drive(launcher.open("notes.txt"), *clock).result, "failed to open the file");
    EXPECT_TRUE(workspace->launched.isEmpty());
}

TEST_F(LauncherTest, Links) {
    Launcher launcher(workspace, catalogue, clock);
    const test::Driven link = test::drive(launcher.open("https://example.org/a?b=c&d=%20"), *clock);
    EXPECT_EQ(link.result, "ok, opened");
    EXPECT_EQ(link.waited, 700ms);
    EXPECT_EQ(workspace->handed, QStringList{"https://example.org/a?b=c&d=%20"});

    // A one-letter scheme is a drive letter, not a link.
    workspace->handed.clear();
    EXPECT_EQ(test::drive(launcher.open("c:\\boot"), *clock).result, "failed: no app named c:\\boot");
    EXPECT_TRUE(workspace->handed.isEmpty());

    workspace->handlerTakes = false;
    EXPECT_EQ(test::drive(launcher.open("mailto:owner@example.org"), *clock).result, "failed to open the address");

    // A cancelled settle still answers that it opened.
    workspace->handlerTakes = true;
    Cancel cancel;
    cancel.cancel();
    EXPECT_EQ(test::drive(launcher.open("https://example.org/settle", cancel), *clock).result, "ok, opened");

    // Other schemes would have the handler run scripts, reach other machines' shares or files.
    workspace->handed.clear();
    for (const char* other : {"javascript:alert(1)", "file:///etc/passwd", "smb://host/share", "https:///nohost"}) {
        const QString result = test::drive(launcher.open(other), *clock).result;
        EXPECT_TRUE(result.startsWith("failed: only files, folders and http, https or mailto links open")) << other;
    }
    EXPECT_TRUE(workspace->handed.isEmpty());
    // A file link to a file that is there opens as that file's path.
    workspace->files.insert("/home/owner/a b.txt");
    EXPECT_EQ(test::drive(launcher.open("file:///home/owner/a%20b.txt"), *clock).result, "ok, opened");
    EXPECT_EQ(workspace->handed, QStringList{"/home/owner/a b.txt"});
}

TEST_F(LauncherTest, DottedWordsAsWebAddresses) {
    Launcher launcher(workspace, catalogue, clock);
    EXPECT_EQ(test::drive(launcher.open("example.org"), *clock).result, "ok, opened");
    EXPECT_EQ(workspace->handed, QStringList{"https://example.org"});
    workspace->handed.clear();
    EXPECT_EQ(test::drive(launcher.open("no such.app"), *clock).result, "failed: no app named no such.app");
    // Written as a path: not a host, whether or not it exists.
    EXPECT_EQ(test::drive(launcher.open("/tmp/missing.txt"), *clock).result, "failed: no app named /tmp/missing.txt");
    EXPECT_EQ(test::drive(launcher.open("~/missing.txt"), *clock).result, "failed: no app named ~/missing.txt");
    EXPECT_EQ(test::drive(launcher.open("solitaire"), *clock).result, "failed: no app named solitaire");
    EXPECT_TRUE(workspace->handed.isEmpty());
    workspace->handlerTakes = false;
    EXPECT_EQ(test::drive(launcher.open("example.org"), *clock).result, "failed");
}

TEST_F(LauncherTest, ProgramInFrontAtOnce) {
    Launcher launcher(workspace, catalogue, clock);
    frontAt(1);
    const test::Driven driven = test::drive(launcher.open(QString::fromUtf8("калькулятор")), *clock);
    EXPECT_EQ(driven.result, QString::fromUtf8("ok, Калькулятор is in front"));
    EXPECT_EQ(driven.waited, 0ms);
    ASSERT_EQ(workspace->launched.size(), 1);
    EXPECT_EQ(workspace->launched[0].command, QStringList{"galculator"});
    EXPECT_TRUE(workspace->activated.isEmpty());
}

TEST_F(LauncherTest, NudgedAndWaitedFor) {
    Launcher launcher(workspace, catalogue, clock);
    workspace->frontmost = terminal;
    frontAt(20);
    const test::Driven driven = test::drive(launcher.open("Galculator"), *clock);
    EXPECT_EQ(driven.result, "ok, Galculator is in front");
    EXPECT_EQ(driven.waited, 1900ms);
    EXPECT_EQ(workspace->activated, QList<Process>{calculator.process});
}

TEST_F(LauncherTest, NeverInFront) {
    Launcher launcher(workspace, catalogue, clock);
    workspace->frontmost = terminal;
    const test::Driven driven = test::drive(launcher.open("galculator"), *clock);
    EXPECT_EQ(driven.result, "not confirmed: XTerm is still in front");
    EXPECT_EQ(driven.waited, 6000ms);
    EXPECT_EQ(workspace->activated, QList<Process>({calculator.process, calculator.process}));

    workspace->frontmost.reset();
    EXPECT_EQ(test::drive(launcher.open("galculator"), *clock).result, "not confirmed: ? is still in front");

    // In front, but without a window of its own.
    workspace->frontmost = calculator;
    EXPECT_EQ(test::drive(launcher.open("galculator"), *clock).result, "ok, Galculator is in front but has no window");
}

TEST_F(LauncherTest, AWrappersChildIsTheProgram) {
    // What was started (a wrapper script, pid 100) starts the program, whose window is in front.
    Launcher launcher(workspace, catalogue, clock);
    const Running child{{230, 9}, "Galculator", "/usr/lib/galculator/galculator.bin"};
    workspace->parents.insert(230, 100);
    workspace->onFront = [&](int call) {
        if (call == 4) {
            workspace->frontmost = child;
            workspace->windowed.insert(230);
        }
    };
    EXPECT_EQ(test::drive(launcher.open("galculator"), *clock).result, "ok, Galculator is in front");

    // Without a window of the child's, the last check still knows the program.
    workspace->windowed.clear();
    workspace->onFront = nullptr;
    EXPECT_EQ(test::drive(launcher.open("galculator"), *clock).result, "ok, Galculator is in front but has no window");
}

// A D-Bus activatable program started by asking the bus: the launched process ends, and the
// window belongs to the instance that owns the program's bus name. Without the entry's word that
// it is activatable, the owner of a name like its id is not taken for it.
TEST_F(LauncherTest, TheInstanceOnTheBusIsTheProgram) {
    ASSERT_TRUE(test::writeBusEntries(folder.path()));
    const Running instance{{300, 4}, "notes", "/usr/bin/notes"};
    workspace->busNames = {{"org.example.Notes", instance.process}, {"org.example.Plain", instance.process}};
    workspace->gone = {100};
    workspace->frontmost = terminal;
    workspace->onFront = [&](int call) {
        if (call == 3) {
            workspace->frontmost = instance;
            workspace->windowed.insert(300);
        }
    };
    Launcher launcher(workspace, catalogue, clock);
    auto opened = std::make_shared<Opened>();
    launcher.noteOpenedIn(opened);
    EXPECT_EQ(test::drive(launcher.open("Notes"), *clock).result, "ok, Notes is in front");
    ASSERT_EQ(workspace->launched.size(), 1);
    EXPECT_EQ(workspace->launched[0].busName, "org.example.Notes");
    // Closing by that name finds it (asked off the main thread, as the closer asks).
    EXPECT_TRUE(std::async(std::launch::async, [&] { return opened->holds(*workspace, "Notes", instance); }).get());

    workspace->frontCalls = 0;
    EXPECT_EQ(test::drive(launcher.open("Plain"), *clock).result, "not confirmed: notes is still in front");
}

TEST(Processes, Descends) {
    const auto self = Processes::find(QCoreApplication::applicationPid());
    ASSERT_TRUE(self);
    const auto parent = Processes::find(getppid());
    ASSERT_TRUE(parent);
    EXPECT_TRUE(Processes::descends(*self, *self));
    EXPECT_TRUE(Processes::descends(*self, *parent));
    EXPECT_FALSE(Processes::descends(*parent, *self));
    // The same id with another start time is another process.
    EXPECT_FALSE(Processes::descends(*self, Process{parent->pid, parent->started + 1}));
}

TEST_F(LauncherTest, CancelledWhileWaiting) {
    Launcher launcher(workspace, catalogue, clock);
    Cancel cancel;
    workspace->onFront = [&](int call) {
        if (call == 3)
            cancel.cancel();
    };
    const test::Driven driven = test::drive(launcher.open("galculator", cancel), *clock);
    EXPECT_EQ(driven.result, "ok, Galculator is open");
    EXPECT_EQ(driven.waited, 200ms);
}

TEST_F(LauncherTest, LaunchFails) {
    Launcher launcher(workspace, catalogue, clock);
    workspace->launchAnswer = QString("galculator: No such file or directory");
    EXPECT_EQ(test::drive(launcher.open("galculator"), *clock).result,
              "failed: galculator: No such file or directory");
}

} // namespace
} // namespace tuvela
