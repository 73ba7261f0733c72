/*
 * Plays one whole conversation between a Conductor and a scripted brain on a fake desktop, from
 * the request to the closing answer. Each turn has two halves: ask() waits until the brain has
 * been asked and returns the text it was given, and answer() feeds back lines of commands. The
 * results of those commands come in the next turn's text, so a check on an answer is made against
 * the text of the ask() after it. Clock time passes just as pump() moves the shared manual clock
 * on.
 */
#include "Assistant/Conductor.h"
#include "FakeWorkspace.h"
#include "Hands/Mac.h"
#include "MacKit/fake/Stage.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/ScriptedBrain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace tuvela;
using namespace tuvela::test;

namespace {

// Spins the event loop and moves the manual clock on while anything sleeps on it, until `done`.
bool pump(const std::function<bool()>& done, ManualClock& clock) {
    // Measures real time, unlike the manual clock, so that a conversation that hangs fails after
    // 30 seconds instead of spinning for good.
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents();
        // The count is taken before time moves, to tell below whether a sleeper woke. With nobody
        // asleep the loop just spins: the work is then waiting for something other than the clock,
        // and moving time could run out its time limits.
        const int sleeping = clock.sleepers();
        if (done() || sleeping == 0)
            continue;
        clock.advance(std::chrono::milliseconds(10));
        // Gives what the step woke up to 3 ms of real time to run before the clock moves again. A
        // sleep longer than one step leaves the count as it was, and the cap lets the loop go on.
        QElapsedTimer moment;
        moment.start();
        while (clock.sleepers() >= sleeping && moment.elapsed() < 3)
            QCoreApplication::processEvents();
    }
    return true;
}

// The stage holds what is on the screen and the workspace holds the processes; both fakes describe
// the same two programs, so their process ids, 42 and 7, must agree.
struct EndToEnd : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    fake::Stage stage;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<Mac> mac;
    std::shared_ptr<Conductor> conductor;
    std::shared_ptr<ScriptedBrain> brain = std::make_shared<ScriptedBrain>();
    std::shared_ptr<fake::Stage::Field> text;
    QList<Drawing> shown;
    QStringList logs;

    void SetUp() override {
        stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 1366, 768)}});
        stage.desktop->setPointer(std::nullopt);
        // Mousepad is added after Galculator and so stands in front at the start, which the
        // [front] line of the first turn expects.
        stage.program(7, "Galculator", "Calculator", QRectF(900, 100, 300, 400));
        stage.button(7, "7", QRectF(910, 300, 60, 40));
        stage.button(7, "+", QRectF(980, 300, 60, 40));
        stage.program(42, "Mousepad", "Untitled 1", QRectF(100, 100, 700, 500));
        text = stage.field(42, "Text", QRectF(110, 140, 680, 440));
        stage.focus(text);
        workspace->programs = {Running{Process{42, 1}, "Mousepad", "/usr/bin/mousepad"},
                               Running{Process{7, 1}, "Galculator", "/usr/bin/galculator"}};
        workspace->windowed = {42, 7};
        // The same process as the Mousepad entry above, so that "open mousepad" finds what it
        // launched already in front.
        workspace->launchAnswer = Process{42, 1};
        workspace->frontmost = workspace->programs[0];

        mac = std::make_shared<Mac>(stage.platform(), stage.ax, workspace, clock, MacTiming{}, QStringList());
        mac->showMark = [this](Drawing d) { shown << d; };
        conductor = std::make_shared<Conductor>(mac, clock);
        // Hands out the one scripted brain, so that the test can read the texts it received and
        // answer through it.
        conductor->makeBrain = [this]() -> std::shared_ptr<Brain> { return brain; };
        conductor->log = [this](const QString& line) { logs << line; };
        conductor->startListening();
    }
    void TearDown() override { conductor->stopListening(); }

    // The next turn's text, once the agent has asked (after the last answer's commands ran).
    QString ask() {
        // An expectation, not an assertion, because an assertion cannot leave a function that
        // returns a value. After a failure the text comes back as an empty string if there was no
        // turn at all.
        EXPECT_TRUE(pump([&] { return brain->live.has_value(); }, *clock));
        return brain->texts.value(brain->texts.size() - 1);
    }
    void answer(const QString& text) {
        ASSERT_TRUE(brain->live);
        // The feed is copied out and `live` emptied before anything is sent. The next ask() waits
        // for `live` to be filled again, and would otherwise take this answered turn for a new
        // one.
        auto feed = *brain->live;
        brain->live.reset();
        feed.yield(text);
        feed.finish();
    }
};

} // namespace

TEST_F(EndToEnd, ARequestRunsThroughTheAgentOnTheDesktop) {
    conductor->submit("напиши привіт і порахуй");
    QString first = ask();
    answer("open mousepad\ntype \"hello world\"\n");
    EXPECT_EQ(first,
              "[request] напиши привіт і порахуй\n"
              "[front] Mousepad, window \"Untitled 1\"\n"
              "[elements]\n"
              "1 field \"Text\" 110 140 680 440 focused\n"
              "[running] Mousepad, Galculator");

    // This text already carries the results of the first answer, since the commands ran while
    // ask() was pumping.
    QString second = ask();
    answer("replace \"world\" \"there\"\nset 1 \"fresh text\"\npress cmd+s\nwait 1000\n");
    EXPECT_TRUE(second.startsWith("[results]\nopen mousepad -> ok")) << second.toStdString();
    EXPECT_TRUE(second.contains("type \"hello world\" -> ok, the text is in the field\n")) << second.toStdString();
    EXPECT_TRUE(second.contains("1 field \"Text\" value=\"hello world\" 110 140 680 440 focused"));

    QString third = ask();
    // The program comes to the front as it is opened.
    workspace->launchAnswer = Process{7, 1};
    // The front program is kept in both fakes, so both are switched to process 7, and before the
    // answer is fed, so that "open galculator" finds it in front.
    workspace->frontmost = workspace->programs[1];
    stage.toFront(7);
    stage.changeScreen();
    answer("open galculator\n");
    EXPECT_TRUE(third.contains("replace \"world\" \"there\" -> ok, replaced\n")) << third.toStdString();
    EXPECT_TRUE(third.contains("set 1 \"fresh text\" -> ok, the text is in the field\n"));
    EXPECT_TRUE(third.contains("press cmd+s -> pressed\n"));
    EXPECT_TRUE(third.contains("wait 1000 -> the screen has changed and is still after "));
    // The replace made "hello there" of "hello world", and the set then wrote over all of it.
    EXPECT_EQ(text->text, "fresh text");

    QString fourth = ask();
    answer("click 1\nclick 640 380\nscroll down 3\ncircle 2 \"plus\"\n");
    EXPECT_TRUE(fourth.contains("[front] Galculator, window \"Calculator\"\n[elements]\n"
                                "1 button \"7\" 910 300 60 40\n2 button \"+\" 980 300 60 40\n"))
        << fourth.toStdString();
    // The front program is listed first, so the order is the reverse of the first turn's.
    EXPECT_TRUE(fourth.endsWith("[running] Galculator, Mousepad"));

    QString fifth = ask();
    answer("clear 1\nnote \"all done\"\nrun \"echo hi\"\n");
    EXPECT_TRUE(fifth.contains("click 1 -> clicked\nclick 640 380 -> clicked\nscroll down 3 -> scrolled\n"
                               "circle 2 \"plus\" -> ok, shown as mark 1\n"))
        << fifth.toStdString();
    EXPECT_TRUE(fifth.contains("[your marks] 1 circle \"plus\""));
    // Element 1 is clicked at its middle, 910 + 60/2 and 300 + 40/2. The point is used as written,
    // as this display is shown at one pixel per point.
    EXPECT_EQ(stage.clicks(), (QList<QPointF>{{940, 320}, {640, 380}}));

    // `run` ends the turn: its output comes back before anything else is done.
    QString sixth = ask();
    // The note becomes mark 2 although mark 1 has just been cleared: numbers are not given out
    // again.
    EXPECT_TRUE(sixth.startsWith("[results]\nclear 1 -> ok\nnote \"all done\" -> ok, shown as mark 2\n"
                                 "run \"echo hi\" -> exit 0\nhi\n[front] "))
        << sixth.toStdString();
    EXPECT_TRUE(sixth.contains("[your marks] 2 note \"all done\"\n"));
    answer("done \"Готово\"\n");

    ASSERT_TRUE(pump([&] { return !conductor->isWorking(); }, *clock)) << logs.join("\n").toStdString();
    EXPECT_EQ(conductor->answer(), "Готово");
    EXPECT_EQ(conductor->ending(), Conductor::Ending::done);
    // `shown` keeps both marks that were ever drawn, while drawn() holds what is still up, the
    // note.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].kind, "note");
    ASSERT_EQ(mac->drawn().size(), 1);
    EXPECT_EQ(mac->drawn().first().id, 2);
}
