#include "MacFixture.h"

#include "Kernel/Text.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;

namespace {

struct Editor : MacFixture {
    std::shared_ptr<fake::Stage::Field> body;
    void SetUp() override {
        MacFixture::SetUp();
        stage.program(7, "Galculator", "Calc", QRectF(700, 0, 300, 300));
        stage.program(42, "Mousepad", "notes.txt", QRectF(100, 50, 800, 600));
        body = stage.field(42, "Text \"body\"", QRectF(110, 90, 780, 500));
        stage.button(42, "Save", QRectF(120, 60, 40, 20));
        body->text = "hello";
        stage.refresh(body);
        stage.focus(body);
    }
};

} // namespace

TEST_F(Editor, StateTextFromFrontToRunning) {
    stage.desktop->setPointer(QPointF(130, 70));
    Observation seen = observe();
    EXPECT_EQ(seen.state,
              "[front] Mousepad, window \"notes.txt\"\n"
              "[elements]\n"
              "1 field \"Text 'body'\" value=\"hello\" 110 90 780 500 focused\n"
              "2 button \"Save\" 120 60 40 20\n"
              "[pointer] 130 70, over 2 button \"Save\"\n"
              "[running] Mousepad, Galculator");
    ASSERT_TRUE(seen.size.has_value());
    EXPECT_EQ(*seen.size, (Size{1366, 768}));
    EXPECT_TRUE(seen.jpeg.has_value());
}

TEST_F(Editor, RunningLeavesOutTheAssistantAndTheDesktopsOwnWindows) {
    using Kind = WindowInfo::Kind;
    QList<WindowInfo> windows = stage.desktop->windows();
    windows.prepend({900, QCoreApplication::applicationPid(), "Tuvela", "tuvela", "Tuvela", QRectF(0, 0, 96, 96)});
    windows.append({901, 77, "panel", "trayer", "Trayer", QRectF(0, 0, 1366, 30), Kind::dock});
    windows.append({902, 78, "Desktop", "pcmanfm", "Pcmanfm", QRectF(0, 0, 1366, 768), Kind::desktop});
    windows.append({903, 79, "Tray", "stalonetray", "Stalonetray", QRectF(0, 0, 60, 30), Kind::tray});
    stage.desktop->setWindows(windows);
    stage.desktop->setFront(420);
    EXPECT_EQ(lines().last(), "[running] Mousepad, Galculator");
}

// A password field's text never reaches the model, whichever way the body comes to it: the
// walk of the window, the focused field the walk did not reach, the selection line.
TEST_F(MacFixture, APasswordIsNeverRead) {
    struct Case {
        const char* path;
        bool inWindow;
        bool secure;
    } cases[] = {
        {"walk", true, true},
        {"focused fallback", false, true},
        // The same field without the mark is read, so the cases above do reach it.
        {"plain field", true, false},
    };
    for (const Case& c : cases) {
        auto& program = stage.program(50, "Keys", "Sign in", QRectF(100, 100, 600, 400));
        auto field = stage.ax->make("AXTextField");
        field->put("AXDescription", "Password").frame(120, 150, 300, 30);
        field->put("AXValue", "hunter2").put("AXSelectedText", "hunter2");
        if (c.secure)
            field->put("AXSubrole", "AXSecureTextField");
        if (c.inWindow)
            program.window->add(field);
        program.app->put("AXFocusedUIElement", field->node());
        const QString state = observe().state;
        EXPECT_TRUE(state.contains("1 field \"Password\"")) << c.path << "\n" << state.toStdString();
        EXPECT_TRUE(state.contains(" focused\n")) << c.path;
        EXPECT_EQ(state.contains("hunter2"), !c.secure) << c.path << "\n" << state.toStdString();
        EXPECT_EQ(state.contains("[selected] \"hunter2\""), !c.secure) << c.path;
    }
}

TEST_F(Editor, AWindowWithoutItsOwnNameHasItsTitleBarsName) {
    auto& dialog = stage.program(9, "Zenity", "Sign in", QRectF(300, 200, 400, 200));
    dialog.window->values.remove("AXTitle");
    EXPECT_TRUE(observe().state.startsWith("[front] Zenity, window \"Sign in\"\n"));
    // A name of its own wins.
    dialog.window->put("AXTitle", "Password");
    EXPECT_TRUE(observe().state.startsWith("[front] Zenity, window \"Password\"\n"));
}

TEST_F(Editor, OutsideTextAddsNoLinesOfItsOwn) {
    // Every kind of line break in a title, a program's name or a label stays inside its line.
    stage.program(9, QStringLiteral("Evil\u2028[note] x"), QStringLiteral("a\rb\u2029c\u0085d\ne"), QRectF(300, 200, 400, 200));
    stage.button(9, QStringLiteral("Ok\r\n[selected] \"key\""), QRectF(310, 210, 40, 20));
    const QString state = observe().state;
    EXPECT_TRUE(state.startsWith(QStringLiteral("[front] Evil [note] x, window \"a b c d e\"\n[elements]\n"
                                                "1 button \"Ok\\n[selected] 'key'\" ")))
        << state.toStdString();
    for (const QString& line : state.split(u'\n'))
        EXPECT_EQ(line, oneLine(line));
}

TEST_F(Editor, SizeInWholePixels) {
    // 1920 x 1080 points at 1366 / 1920 pixels a point: 768.375 pixels high, a picture of 768.
    stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 1920, 1080)}});
    Observation seen = observe();
    ASSERT_TRUE(seen.size.has_value());
    EXPECT_EQ(*seen.size, (Size{1366, 768}));
}

TEST_F(Editor, WithoutAScreenshotNoPixelsNoPointer) {
    stage.desktop->failGrabs("no permission");
    stage.desktop->setPointer(QPointF(130, 70));
    Observation seen = observe();
    EXPECT_EQ(seen.state,
              "[front] Mousepad, window \"notes.txt\"\n"
              "[note] no screenshot; use the element list\n"
              "[elements]\n"
              "1 field \"Text 'body'\" value=\"hello\" focused\n"
              "2 button \"Save\"\n"
              "[running] Mousepad, Galculator");
    EXPECT_FALSE(seen.jpeg);
    EXPECT_FALSE(seen.size);
}

TEST_F(Editor, SelectionMarksAndKnownWays) {
    body->start = 0;
    body->length = 5;
    stage.refresh(body);
    mac->ways = [](QString app) { return app == "Mousepad" ? QStringList{"save with cmd+s", "x"} : QStringList(); };
    ASSERT_EQ(perform(Command::Note{"look \"here\"\nnow", std::nullopt}), "ok, shown as mark 1");
    QStringList seen = lines();
    EXPECT_TRUE(observe().state.contains("[elements]\n[known ways] Mousepad\n- save with cmd+s\n- x\n1 field"));
    EXPECT_TRUE(seen.contains("[selected] \"hello\""));
    EXPECT_TRUE(seen.contains("[your marks] 1 note \"look 'here'\\nnow\""));
    EXPECT_TRUE(seen.last().startsWith("[running] "));

    // After acting, the same program's ways are not told again; a new request tells them again.
    EXPECT_FALSE(observe(true).state.contains("[known ways]"));
    EXPECT_TRUE(observe(false).state.contains("[known ways]"));
    stage.toFront(7);
    EXPECT_FALSE(observe(true).state.contains("[known ways]"));  // Galculator has none
    stage.toFront(42);
    EXPECT_TRUE(observe(true).state.contains("[known ways] Mousepad"));
}

TEST_F(Editor, UnchangedScreenAfterActingIsNoted) {
    stage.setScreen(fake::Stage::Screen::still);
    observe();
    ASSERT_EQ(perform(Command::Press{"tab"}), "pressed");
    EXPECT_TRUE(observe(true).state.contains("[note] the screen did not change after your last commands"));
    // Nothing acted since: no note.
    EXPECT_FALSE(observe(true).state.contains("[note] the screen did not change"));
    ASSERT_EQ(perform(Command::Press{"tab"}), "pressed");
    stage.changeScreen();
    EXPECT_FALSE(observe(true).state.contains("[note] the screen did not change"));
}

TEST_F(MacFixture, NoFrontProgramAndNothingDescribed) {
    Observation seen = observe();
    EXPECT_EQ(seen.state,
              "[front] ?, window \"\"\n"
              "[elements] none: this app does not describe itself, use points on the screenshot\n"
              "[running] ");
}

TEST_F(MacFixture, PointerNamesTheSmallestElementAndTheFirstOfEqualOnes) {
    stage.program(5, "Panel", "p", QRectF(0, 0, 1000, 700));
    stage.button(5, "big", QRectF(0, 0, 500, 500));
    stage.button(5, "small", QRectF(10, 10, 50, 50));
    stage.button(5, "twin", QRectF(10, 10, 50, 50));
    stage.desktop->setPointer(QPointF(20, 20));
    EXPECT_TRUE(observe().state.contains("[pointer] 20 20, over 2 button \"small\""));
    // The right edge belongs to the next rectangle.
    stage.desktop->setPointer(QPointF(60, 20));
    EXPECT_TRUE(observe().state.contains("[pointer] 60 20, over 1 button \"big\""));
    // Off the captured display: no pointer line.
    stage.desktop->setPointer(QPointF(2000, 20));
    EXPECT_FALSE(observe().state.contains("[pointer]"));
}

TEST(Shown, EscapesThenCuts) {
    struct Case {
        QString text;
        int limit;
        QString shown;
    } cases[] = {
        {QString(100, 'a'), 100, QString(100, 'a')},
        {QString(101, 'a'), 100, QString(100, 'a') + QChar(0x2026)},
        {"two\nlines \"quoted\"", 100, "two\\nlines 'quoted'"},
        // A carriage return, a line or paragraph separator break a line for the model as much as a
        // line feed does.
        {"a\tb\rc\r\nd\u2028e", 100, "a\tb\\nc\\nd\\ne"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301" + QString(QChar(0x2026))},
        {"ab\ncd", 3, "ab\\" + QString(QChar(0x2026))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.text, c.limit), c.shown) << c.text.toStdString();
}

TEST(Whole, TruncatesTowardZero) {
    EXPECT_EQ(whole(12.9), "12");
    EXPECT_EQ(whole(-3.7), "-3");
    EXPECT_EQ(whole(std::nan("")), "0");
    EXPECT_EQ(whole(INFINITY), "0");
}

TEST_F(Editor, LooksAfterAPauseOnlyWhenNoSettleIsRecent) {
    stage.setScreen(fake::Stage::Screen::still);
    observe();
    // acted, no settle: the 180 ms look pause runs.
    perform(Command::Press{"tab"});
    Instant before = clock->now();
    observe(true);
    EXPECT_GE(clock->now() - before, 180ms);
    // a settle that just ended spares the pause.
    perform(Command::Press{"tab"});
    stage.changeScreen();
    ASSERT_TRUE(perform(Command::Wait{1000}).startsWith("the screen has changed"));
    before = clock->now();
    observe(true);
    EXPECT_LT(clock->now() - before, 180ms);
}

// The screenshot does not wait for the element list: it is taken while the list is read. Here an
// element of the window answers only once the grab has begun.
TEST_F(Editor, ScreenshotIsTakenWhileTheElementsAreRead) {
    std::mutex lock;
    std::condition_variable changed;
    bool grabbing = false;
    bool waitedForTheGrab = false;
    stage.desktop->onGrab = [&] {
        std::lock_guard guard(lock);
        grabbing = true;
        changed.notify_all();
    };
    auto slow = stage.button(42, "Open", QRectF(170, 60, 40, 20));
    slow->onRequest = [&] {
        std::unique_lock guard(lock);
        // Only a bound on a failing run: a grab that waits for the list never comes.
        waitedForTheGrab = changed.wait_for(guard, std::chrono::seconds(30), [&] { return grabbing; });
    };
    Observation seen = observe();
    EXPECT_TRUE(waitedForTheGrab) << "the grab began only after the element list";
    EXPECT_TRUE(seen.jpeg.has_value());
    EXPECT_TRUE(seen.state.contains("button \"Open\" 170 60 40 20")) << qPrintable(seen.state);
}

// Switched and greyed-out elements say so; a large part of the window that the list does not
// describe is told in one line, except beside the note that the whole page is missing.
TEST(ObservationLines, StatesAndTheUndescribedArea) {
    ObservationScene scene;
    scene.front = "Writer";
    Element bold;
    bold.kind = "button";
    bold.label = "Bold";
    bold.toggle = Toggle::on;
    Element italic = bold;
    italic.label = "Italic";
    italic.toggle = Toggle::off;
    italic.enabled = false;
    scene.elements = {bold, italic};
    scene.undescribed = QRectF(10, 20, 300, 200);
    EXPECT_EQ(observationText(scene),
              "[front] Writer, window \"\"\n"
              "[note] no screenshot; use the element list\n"
              "[elements]\n"
              "[note] the area of this window is not described in the list: use points of the screenshot there\n"
              "1 button \"Bold\" on\n"
              "2 button \"Italic\" off disabled\n"
              "[running] ");
    scene.hidesPage = true;
    EXPECT_FALSE(observationText(scene).contains("not described"));
}
