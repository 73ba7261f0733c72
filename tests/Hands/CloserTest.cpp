/*
 * Closes programs by name over a fake desktop and checks both the sentence that comes back and
 * which process was asked to close. A name is looked for among the running programs, and where a
 * test provides them also through the catalogue, the names programs were opened by and the owners
 * of bus names. Once asked, the program is watched until it has ended or two seconds have passed
 * on the hand-moved clock. Tests play the program's part in `onAskToClose`: adding a pid to `gone`
 * ends the process, and removing it from `windowed` takes away only its windows.
 */
#include "Hands/Closer.h"

#include "Drive.h"
#include "FakeWorkspace.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;

class CloserTest : public ::testing::Test {
protected:
    // Every look at the desktop happened off the main thread.
    void TearDown() override { EXPECT_EQ(workspace->onMain.load(), 0); }

    // The numbers in `windowed` are the pids of the three programs, so each of them starts with a
    // window open.
    void SetUp() override {
        workspace->programs = {first, second, other};
        workspace->windowed = {1, 2, 3};
    }

    // The closer is local, so the task has to be driven to its end before this returns. Without a
    // catalogue, names are matched against the running programs alone.
    test::Driven close(const QString& name, Cancel cancel = never()) {
        Closer closer(workspace, nullptr, clock);
        return test::drive(closer.close(name, cancel), *clock);
    }

    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeWorkspace> workspace = std::make_shared<test::FakeWorkspace>();
    // Has the same name and executable as `second`; only the pid tells which of them was asked.
    const Running first{{1, 1}, "Mousepad", "/usr/bin/mousepad"};
    const Running second{{2, 1}, "Mousepad", "/usr/bin/mousepad"};
    // Spelled as a plain `e` followed by a combining accent; a case below asks for it with the
    // single accented letter.
    const Running other{{3, 1}, QString::fromUtf8("Cafe\u0301"), "/usr/bin/cafe"};
};

TEST_F(CloserTest, QuitsAtOnce) {
    // The process ends within the request itself, so the first look afterwards finds it gone and
    // no time passes.
    workspace->onAskToClose = [&](const Process& p) { workspace->gone.insert(p.pid); };
    const test::Driven driven = close("Mousepad");
    EXPECT_EQ(driven.result, "ok, Mousepad is closed");
    EXPECT_EQ(driven.waited, 0ms);
    // Only the first of two with that name.
    EXPECT_EQ(workspace->askedToClose, QList<Process>{first.process});
}

// Driven by hand instead of through `close`, because the program has to end between two particular
// pauses.
TEST_F(CloserTest, QuitsAfterAWhile) {
    int asked = 0;
    workspace->onFront = nullptr;
    workspace->onAskToClose = [&](const Process&) { asked++; };
    // Ends during the fifth pause.
    Closer closer(workspace, nullptr, clock);
    auto task = closer.close("Mousepad");
    int pauses = 0;
    std::optional<QString> result;
    // The task and the place for its result are passed as parameters, which the coroutine keeps.
    // The lambda object is gone after this statement, so anything it captured would be lost while
    // the coroutine is still suspended.
    auto keep = [](QCoro::Task<QString> t, std::optional<QString>& out) -> QCoro::Task<> { out = co_await std::move(t); }(
        std::move(task), result);
    // Handling events lets the coroutine go on after each look at the desktop.
    while (!result) {
        QCoreApplication::processEvents();
        // Time moves only while someone sleeps on the clock, so each advance is one real pause of
        // the closer and the count stays exact.
        if (!result && clock->sleepers() > 0) {
            // The pid is marked as gone before the fifth advance, so the look that follows that
            // pause is the first to see it: 500 ms in, well within the two seconds.
            if (++pauses == 5)
                workspace->gone.insert(1);
            clock->advance(100ms);
        }
    }
    EXPECT_EQ(*result, "ok, Mousepad is closed");
    EXPECT_EQ(pauses, 5);
    // The request is made once and is not repeated at each look.
    EXPECT_EQ(asked, 1);
}

TEST_F(CloserTest, Refusals) {
    struct Case {
        QString name;
        // Tells apart the two failures after a full wait: with the windows still there the program
        // may be asking something, without them it merely runs on.
        bool windowsStay;
        QString expected;
        // The full 2000 ms when a program was asked and stayed, zero when the name was refused
        // before anything was asked.
        Duration waited;
    };
    const Case cases[] = {
        {"Mousepad", true, "failed: Mousepad is still open, it may be asking something", 2000ms},
        // Its windows went but it runs on: it did not quit.
        {"Mousepad", false, "failed: Mousepad closed its windows but is still running", 2000ms},
        {"mousepad", true, "failed: mousepad is not running", 0ms},
        {"Galculator", true, "failed: Galculator is not running", 0ms},
        // The assistant and the desktop's own windows are never asked to close, in any case.
        {"tuvela", true, "failed: tuvela is this assistant itself; it does not close itself", 0ms},
        {"Trayer", true,
         "failed: Trayer is part of the desktop (a panel, the tray or the background), not a program to close", 0ms},
        // The same text in another Unicode form is the same name.
        {QString::fromUtf8("Caf\u00e9"), true, QString::fromUtf8("failed: Caf\u00e9 is still open, it may be asking something"), 2000ms},
    };
    // These names match in any case, as `tuvela` shows, while a running program's name has to
    // match exactly: `mousepad` does not find `Mousepad`.
    workspace->left = {{"Tuvela", LeftAlone::Why::assistant}, {"Trayer", LeftAlone::Why::desktop}};
    for (const Case& c : cases) {
        // An earlier case may have taken windows away or left its request in the list, so both are
        // set anew.
        workspace->windowed = {1, 2, 3};
        workspace->askedToClose.clear();
        workspace->onAskToClose = [&](const Process& p) {
            if (!c.windowsStay)
                workspace->windowed.remove(p.pid);
        };
        const test::Driven driven = close(c.name);
        EXPECT_EQ(driven.result, c.expected);
        EXPECT_EQ(driven.waited, c.waited) << c.expected.toStdString();
        // Picks the two refusals by their wording; no other expected sentence has either word.
        if (c.expected.contains("assistant") || c.expected.contains("desktop"))
            EXPECT_TRUE(workspace->askedToClose.isEmpty());
    }
}

// An empty name must not match a program whose own name is empty. The two spaces in the sentence
// are where the name would stand.
TEST_F(CloserTest, NamelessProgramsAreNotFound) {
    workspace->programs = {{{4, 1}, "", "/usr/bin/daemon"}};
    EXPECT_EQ(close("").result, "failed:  is not running");
}

TEST_F(CloserTest, CancelledWaitEndsAtOnce) {
    Cancel cancel;
    // Cancelled before the call, so the closer reports what it sees without waiting out the two
    // seconds.
    cancel.cancel();
    const test::Driven driven = close("Mousepad", cancel);
    EXPECT_EQ(driven.result, "failed: Mousepad is still open, it may be asking something");
    EXPECT_EQ(driven.waited, 0ms);
}

TEST_F(CloserTest, ByTheCatalogueName) {
    QTemporaryDir folder;
    QFile file(folder.filePath("org.xfce.mousepad.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8("[Desktop Entry]\nType=Application\nName=Mousepad\nName[uk]=Записник\n"
                                 "Exec=/usr/bin/mousepad %U\n").toUtf8());
    // Closed before the catalogue reads the folder, so that the whole entry is on disk.
    file.close();
    auto catalogue = std::make_shared<Catalogue>(QStringList{folder.path()}, clock);
    workspace->onAskToClose = [&](const Process& p) { workspace->gone.insert(p.pid); };
    Closer closer(workspace, catalogue, clock);
    // The running program is known only as Mousepad; the entry links the Ukrainian name to it. The
    // answer repeats the name that was asked for.
    EXPECT_EQ(test::drive(closer.close(QString::fromUtf8("Записник")), *clock).result,
              QString::fromUtf8("ok, Записник is closed"));
    EXPECT_EQ(workspace->askedToClose, QList<Process>{first.process});
}

// A program opened through a launcher script runs under another executable's name: the name it
// was opened by finds it, by its descent from the script or as the process that showed the window.
TEST_F(CloserTest, WhatWasOpenedByANameClosesByIt) {
    const Running calculator{{7, 1}, "Galculator", "/usr/bin/galculator"};
    const Running editor{{9, 1}, "Featherpad", "/usr/bin/featherpad"};
    workspace->programs = {first, calculator, editor};
    // The calculator descends from process 5, the script that was started under the name
    // Calculator.
    workspace->parents = {{7, 5}};
    workspace->gone = {6};  // the editor's script ended once its child had shown the window
    workspace->onAskToClose = [&](const Process& p) { workspace->gone.insert(p.pid); };
    auto opened = std::make_shared<Opened>();
    // No process is given as the one that showed the window, so only descent can lead to the
    // calculator. For the editor it is the reverse: its script is gone, and the process that
    // showed the window is given.
    opened->started("Calculator", Process{5, 1}, std::nullopt);
    opened->started("Editor", Process{6, 1}, editor.process);
    struct Case {
        const char* name;
        QString result;
        // Empty when nobody may be asked.
        std::optional<Process> asked;
    };
    const Case cases[] = {
        {"Calculator", "ok, Calculator is closed", calculator.process},
        {"Editor", "ok, Editor is closed", editor.process},
        {"Notes", "failed: Notes is not running", std::nullopt},
    };
    for (const Case& c : cases) {
        workspace->askedToClose.clear();
        Closer closer(workspace, nullptr, clock);
        closer.findOpenedIn(opened);
        EXPECT_EQ(test::drive(closer.close(c.name), *clock).result, c.result) << c.name;
        EXPECT_EQ(workspace->askedToClose, c.asked ? QList<Process>{*c.asked} : QList<Process>{}) << c.name;
    }
}

// A D-Bus activatable program's instance is the owner of its bus name, whatever its executable
// and whoever started it; an entry that does not say it is activatable is not found so.
TEST_F(CloserTest, TheInstanceOnTheBusByTheCatalogueName) {
    QTemporaryDir folder;
    ASSERT_TRUE(test::writeBusEntries(folder.path()));
    const Running instance{{8, 1}, "notes", "/usr/bin/notes"};
    workspace->programs = {first, instance};
    // The same process owns both bus names, so what differs between the two programs is what their
    // entries say.
    workspace->busNames = {{"org.example.Notes", instance.process}, {"org.example.Plain", instance.process}};
    workspace->onAskToClose = [&](const Process& p) { workspace->gone.insert(p.pid); };
    Closer closer(workspace, std::make_shared<Catalogue>(QStringList{folder.path()}, clock), clock);
    // Tried first, while the instance still runs; after the other call it would be gone, and this
    // answer would prove nothing.
    EXPECT_EQ(test::drive(closer.close("Plain"), *clock).result, "failed: Plain is not running");
    EXPECT_EQ(test::drive(closer.close("Notes"), *clock).result, "ok, Notes is closed");
    // A single request in the list also shows that the call for Plain asked nobody.
    EXPECT_EQ(workspace->askedToClose, QList<Process>{instance.process});
}

} // namespace
} // namespace tuvela
