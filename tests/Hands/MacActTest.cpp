/*
 * Gives a Mac one command at a time on a fake stage and compares its answer with what really
 * reached the field, the pointer, the clipboard and the marks. Element numbers and screenshot
 * points refer to the last observe(), so a test that adds elements or changes the display looks
 * again before it uses them. Failures are staged by switches on the fake field, such as
 * takesPaste, takesKeys and keysArrive, and by swapping the hooks of the stage's desktop. Time is
 * mostly the manual clock's, so long waits pass at once.
 */
#include "MacFixture.h"
#include "support/Tasks.h"

#include "AssistantContracts/Describe.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;
using Screen = fake::Stage::Screen;

namespace {

// One Mousepad window, already looked at: the text area is element 1 and has the focus, Save is
// element 2. A single element added by a test becomes number 3 after another observe().
struct Acting : MacFixture {
    std::shared_ptr<fake::Stage::Field> field;
    std::shared_ptr<fake::FakeElement> save;
    void SetUp() override {
        MacFixture::SetUp();
        stage.program(42, "Mousepad", "notes.txt", QRectF(100, 50, 800, 600));
        field = stage.field(42, "Text", QRectF(110, 90, 780, 500));
        save = stage.button(42, "Save", QRectF(120, 60, 40, 20));
        stage.focus(field);
        // Comes last because it numbers what is on the stage at this moment.
        observe();
    }
    void setText(const QString& text) {
        // Changes the field behind the Mac's back and leaves the caret at the end with nothing
        // selected, so that typed text is added: "Dear " and "Anna" give "Dear Anna". The refresh
        // must follow the three assignments.
        field->text = text;
        field->start = text.size();
        field->length = 0;
        stage.refresh(field);
    }
};

} // namespace

TEST_F(Acting, TypeConfirmsThroughTheValueAndRemembersThePlace) {
    EXPECT_EQ(perform(Command::Type{"Hello  world", std::nullopt}), "ok, the text is in the field");
    EXPECT_EQ(field->text, "Hello  world");
    // The place is the process and the text as it was asked for, with both of its spaces, not an
    // evened-out form.
    EXPECT_EQ(mac->place(), (Mac::Place{42, "Hello  world"}));
    // The selection already holds the text: nothing is entered.
    field->start = 0;
    field->length = field->text.size();
    stage.refresh(field);
    // Forgets the events of the first typing, so that the check below sees what the second one
    // posted.
    stage.desktop->clearPosted();
    EXPECT_EQ(perform(Command::Type{"Hello  world", std::nullopt}), "ok, the text is in the field");
    EXPECT_TRUE(stage.desktop->posted().empty());
}

TEST_F(Acting, AFieldThatWrapsStillConfirms) {
    // The former handler is captured before it is replaced, and runs first, so the text is in the
    // field when it gets rewrapped. After the rewrite the search no longer matches, so it happens
    // once. The value then differs from the typed text in white space alone, which must still
    // count as arrived.
    stage.desktop->onPosted = [this, inner = stage.desktop->onPosted](const fake::Posted& event) {
        inner(event);
        if (field->text.contains("two words")) {
            field->text.replace("two words", "two\n   words");
            stage.refresh(field);
        }
    };
    EXPECT_EQ(perform(Command::Type{"two words", std::nullopt}), "ok, the text is in the field");
}

TEST_F(Acting, APasteThatDoesNotLandIsTyped) {
    setText("Dear ");
    // The paste is ignored but keys still work, so the text can get in by the second way alone.
    field->takesPaste = false;
    EXPECT_EQ(perform(Command::Type{"Anna", std::nullopt}), "ok, the text is in the field");
    EXPECT_EQ(field->text, "Dear Anna");
    // Now neither way works. The field can be read and is seen unchanged, so the answer is a plain
    // "did not change" rather than a guess from the screen.
    field->takesKeys = false;
    EXPECT_EQ(perform(Command::Type{"!", std::nullopt}), "not confirmed: the field did not change");
    EXPECT_EQ(mac->place(), (Mac::Place{42, "Anna"}));  // the failure left the place alone
}

// A terminal pastes with Ctrl+Shift+V (Ctrl+V there quotes the next key); a field whose paste
// shows nowhere gets the text key by key.
TEST_F(Acting, ATerminalGetsItsOwnPasteKeysAndASilentFieldGetsKeys) {
    setText("$ ");
    // The terminal is set up in two places, the fake field's flag and the subrole its element
    // reports, and both are undone below before the silent field is tried.
    field->terminal = true;
    field->element->put("AXSubrole", "AXTerminal");
    EXPECT_EQ(perform(Command::Type{"ls", std::nullopt}), "ok, the text is in the field");
    EXPECT_EQ(field->text, "$ ls");
    field->element->values.remove("AXSubrole");
    field->terminal = false;
    field->readable = false;
    field->takesPaste = false;
    stage.refresh(field);
    observe();
    setText("");
    // The value cannot be read here, so this answer rests on the screen having changed.
    EXPECT_EQ(perform(Command::Type{"hi", std::nullopt}), Mac::hidden);
    EXPECT_EQ(field->text, "hi");
    // Neither the paste nor the keys change the screen: not arrived.
    field->takesKeys = false;
    EXPECT_EQ(perform(Command::Type{"hi", std::nullopt}), Mac::notArrived);
}

// Keys that arrive only in part are taken back where the field tells what they added: a terminal
// would run the half command on the next return.
TEST_F(Acting, KeysThatArriveInPartAreTakenBack) {
    struct Case {
        const char* name;
        QString before;   // the field's text
        qsizetype caret;  // where the keys land; -1: at the end
        QString after;    // the field's text once the body has answered
        QString answer;
    } cases[] = {
        {"at the end of a line", "$ ", -1, "$ ", "not confirmed: the field did not change"},
        {"in an empty field", "", -1, "", "not confirmed: the field did not change"},
        // Keys that land inside the old text cannot be told from it: the field says what it has.
        {"inside the old text", "$ ls", 2, "$ echls", "not confirmed: the field has: $ echls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(c.before);
        // setText() has put the caret at the end; zero or more moves it into the old text.
        if (c.caret >= 0)
            field->start = c.caret;
        field->takesPaste = false;
        // Just "ech" of "echo hi" arrives. At the end of "$ " that makes "$ ech", which is taken
        // back to "$ "; at place 2 of "$ ls" it makes "$ echls", which stays and is reported.
        field->keysArrive = 3;
        // Needed again although setText() refreshes, because the caret may have moved since.
        stage.refresh(field);
        EXPECT_EQ(perform(Command::Type{"echo hi", std::nullopt}), c.answer);
        EXPECT_EQ(field->text, c.after);
    }
}

TEST_F(Acting, AFieldWithoutAValueIsCheckedOnTheScreen) {
    field->readable = false;
    stage.refresh(field);
    observe();
    EXPECT_EQ(perform(Command::Type{"hi", std::nullopt}), Mac::hidden);
    // Nothing about the field differs from the first attempt; the screen alone now stands still,
    // and that turns the answer from hidden to not arrived.
    stage.setScreen(Screen::still);
    EXPECT_EQ(perform(Command::Type{"hi", std::nullopt}), Mac::notArrived);
}

TEST_F(Acting, AnEmptyFieldThatStaysEmptyWithNothingToCompareIsNotSent) {
    field->takesPaste = false;
    // An empty value can mean that nothing came or that the field does not show its text. Pictures
    // could settle it, but none can be taken here, so the answer may not claim success.
    stage.desktop->failGrabs("no permission");
    EXPECT_EQ(perform(Command::Type{"hi", std::nullopt}), "not confirmed: the field did not change");
    EXPECT_EQ(perform(Command::Set{1, "hi"}), "not confirmed: the field did not change");
    // Neither unconfirmed command may leave a place behind, as nothing is known to be written.
    EXPECT_FALSE(mac->place());
    // With pictures to compare, the still screen tells that nothing came.
    stage.desktop->failGrabs("");
    EXPECT_EQ(perform(Command::Set{1, "hi"}), Mac::notArrived);
}

TEST_F(Acting, TypeIntoAnElementFocusesItFirst) {
    auto other = stage.field(42, "Subject", QRectF(110, 600, 300, 30));
    observe();
    // The focus is in the text area when this starts, so the text reaches Subject just because
    // element 3 is focused first.
    EXPECT_EQ(perform(Command::Type{"Re: hi", 3}), "ok, the text is in the field");
    EXPECT_EQ(other->text, "Re: hi");
    EXPECT_EQ(perform(Command::Type{"x", 9}), "failed: no such element");
}

TEST_F(Acting, SetReplacesTheWholeField) {
    setText("old text");
    EXPECT_EQ(perform(Command::Set{1, "new"}), "ok, the text is in the field");
    EXPECT_EQ(field->text, "new");
    EXPECT_EQ(mac->place(), (Mac::Place{42, "new"}));
    // Setting an empty text is allowed and has its own answer, since there is no text to look for
    // afterwards.
    EXPECT_EQ(perform(Command::Set{1, ""}), "ok, emptied");
    EXPECT_EQ(field->text, "");
}

// Where the field shows its text, the owner's clipboard comes back once the pasted text is there,
// not after the whole time a paste is given.
TEST_F(Acting, APasteIntoAFieldThatShowsItsTextEndsWhenTheTextIsThere) {
    struct Case {
        const char* what;
        Command command;
        QString result;
    };
    const Case cases[] = {
        {"type", Command::Type{"and more", std::nullopt}, "ok, the text is in the field"},
        {"set", Command::Set{1, "new text"}, "ok, the text is in the field"},
        {"replace", Command::Replace{"old", "new"}, "ok, replaced"},
    };
    const ClipContent owners = {{"text/plain", "mine"}};
    for (const Case& c : cases) {
        // Each case needs the word "old" in the field and the owner's clipboard in place, and the
        // case before has changed the text.
        setText("the old text ");
        stage.desktop->setClipboard(owners);
        std::optional<Instant> pasted;
        stage.desktop->onPosted = [this, &pasted, inner = stage.desktop->onPosted](const fake::Posted& event) {
            // The press of V is the moment of the paste; the time to the end of the command is
            // counted from here.
            if (event.kind == fake::Posted::Kind::keyDown && event.key == 'v')
                pasted = clock->now();
            inner(event);
        };
        EXPECT_EQ(perform(c.command), c.result) << c.what;
        ASSERT_TRUE(pasted) << c.what;
        // afterPaste is the full time a paste is given. Ending sooner shows that the command
        // stopped waiting when it saw the text, and the next check that the clipboard was restored
        // all the same.
        EXPECT_LT(clock->now() - *pasted, InputTiming{}.afterPaste) << c.what;
        EXPECT_EQ(stage.desktop->read(), owners) << c.what;
    }
}

TEST_F(Acting, ReplaceChangesTheLastOccurrenceWhateverItsCase) {
    setText("Cats and cats");
    // "CATS" matches both words when case is ignored; the last one is changed and the first keeps
    // its capital.
    EXPECT_EQ(perform(Command::Replace{"CATS", "dogs"}), "ok, replaced");
    EXPECT_EQ(field->text, "Cats and dogs");
    EXPECT_EQ(mac->place(), (Mac::Place{42, "dogs"}));
    // A long field is quoted by its first 300 characters and an ellipsis, so that the answer stays
    // short.
    setText(QString(400, 'x'));
    EXPECT_EQ(perform(Command::Replace{"cats", "dogs"}),
              "failed: \"cats\" is not in the field; it has: " + QString(300, 'x') + QChar(0x2026));
    // The answer has to stay on one line and keep its own quotes readable: the line break is
    // written as \n and double quotes become single ones.
    setText("line\n\"q\"");
    EXPECT_EQ(perform(Command::Replace{"zz", "y"}), "failed: \"zz\" is not in the field; it has: line\\n'q'");
}

TEST_F(Acting, ReplaceThroughTheKeyboardWhenTheValueIsHidden) {
    setText("one two one");
    // From here the value cannot be read, yet the answers still quote the field's text, so replace
    // gets it without the value. Again the last "one" is the one that changes.
    field->readable = false;
    stage.refresh(field);
    EXPECT_EQ(perform(Command::Replace{"one", "three"}), "ok, replaced");
    EXPECT_EQ(field->text, "one two three");
    EXPECT_EQ(perform(Command::Replace{"four", "x"}), "failed: \"four\" is not in the field; it has: one two three");
    // Without a focused element there is no field for the keys to go to, and the command is
    // refused before it tries.
    stage.ax->apps[42]->values.remove("AXFocusedUIElement");
    EXPECT_EQ(perform(Command::Replace{"one", "x"}), "failed: nothing is focused; click the field first");
}

TEST_F(Acting, PressAndTheWrittenPlace) {
    perform(Command::Type{"hi", std::nullopt});
    Instant before = clock->now();
    EXPECT_EQ(perform(Command::Press{"cmd+s"}), "pressed");
    // The press takes at least 80 ms on the manual clock before it answers, which gives the
    // program time to react to the key.
    EXPECT_GE(clock->now() - before, 80ms);
    EXPECT_EQ(perform(Command::Press{"cmd+blah"}), "failed: unknown key cmd+blah");
    EXPECT_EQ(mac->place(), (Mac::Place{42, "hi"}));
    EXPECT_EQ(perform(Command::Press{"return"}), "pressed");
    // Return sends what was written: the place keeps its program, but its text starts anew.
    EXPECT_EQ(mac->place(), (Mac::Place{42, ""}));
    // "enter" is the same key and sends the same way.
    perform(Command::Type{"more", std::nullopt});
    EXPECT_EQ(perform(Command::Press{"enter"}), "pressed");
    EXPECT_EQ(mac->place(), (Mac::Place{42, ""}));
    // Another program in front: the place stays.
    perform(Command::Type{"again", std::nullopt});
    // Adding a program brings it to the front, so the return below goes there and Mousepad's text
    // is still unsent.
    stage.program(9, "Other", "o");
    EXPECT_EQ(perform(Command::Press{"return"}), "pressed");
    EXPECT_EQ(mac->place(), (Mac::Place{42, "again"}));
}

TEST_F(Acting, ClickByElementPointAndThroughAnotherProgram) {
    QList<QPointF> glided;
    // Notes where the pointer is led and finishes at once, so the glide itself adds no clock time.
    mac->glide = [&](QPointF at, PointerAct) -> QCoro::Task<void> {
        glided << at;
        co_return;
    };
    perform(Command::Type{"hi", std::nullopt});
    EXPECT_EQ(perform(Command::Click{Target::Element{3}, "left"}), "failed: no such element");
    // The refused click has touched nothing, so the place is still good. A click that lands may
    // move the caret, which is why the place is gone after the next one.
    EXPECT_EQ(mac->place(), (Mac::Place{42, "hi"}));
    EXPECT_EQ(perform(Command::Click{Target::Element{2}, "left"}), "clicked");
    // The middle of Save: 120 + 40/2 and 60 + 20/2.
    EXPECT_EQ(stage.clicks().last(), QPointF(140, 70));
    EXPECT_FALSE(mac->place());
    EXPECT_EQ(perform(Command::Click{Target::Point{300, 200}, "left"}), "clicked");
    EXPECT_EQ(stage.clicks().last(), QPointF(300, 200));
    // The click on the missing element 3 is not in the list: it was refused before the pointer
    // moved.
    EXPECT_EQ(glided, (QList<QPointF>{{140, 70}, {300, 200}}));
    // Something of another program covers the button: it is pressed through the tree.
    stage.ax->owners = [](QPointF) { return std::optional<qint32>(77); };
    EXPECT_EQ(perform(Command::Click{Target::Element{2}, "left"}), "pressed");
    EXPECT_EQ(save->performed, QStringList{"AXPress"});
}

// Before a click by number the program is asked what is at the point; a click that could not
// reach the element presses it through its own action, or says why not.
TEST_F(Acting, ClickChecksWhatIsAtThePoint) {
    // With no position or size of its own, the button is listed with the frame of the whole
    // window, 100 50 800 600. A click in the middle of that would hit something else, so such an
    // element must not be clicked by place.
    auto placeless = stage.button(42, "Print", QRectF());
    placeless->values.remove("AXPosition");
    placeless->values.remove("AXSize");
    observe();
    // Stops the test if the button is not number 3, as the cases below name it by that number.
    ASSERT_TRUE(lines().contains(QString("3 button \"Print\" 100 50 800 600"))) << qPrintable(lines().join('\n'));
    const auto app = stage.ax->apps.value(42);
    struct Case {
        const char* what;
        Target target;
        bool fieldThere;  // the program says the field is at the point
        QStringList actions;
        QString result;
        bool clicked;
    };
    const Case cases[] = {
        {"the element itself", Target::Element{2}, false, {"AXPress"}, "clicked", true},
        {"another element, pressed", Target::Element{2}, true, {"AXPress"}, "pressed", false},
        {"another element, no action", Target::Element{2}, true, {},
         "failed: at the element's place is field \"Text\", not element 2", false},
        {"no place, pressed", Target::Element{3}, false, {"AXPress"}, "pressed", false},
        {"no place, no action", Target::Element{3}, false, {}, "failed: the element has no place on the screen", false},
        {"a point off the screens", Target::Point{1400, 100}, false, {}, "failed: that place is outside every screen",
         false},
    };
    for (const Case& c : cases) {
        // Both buttons get the same actions, so that one row works for either target.
        save->actions = placeless->actions = c.actions;
        save->performed.clear();
        placeless->performed.clear();
        // Cleared for each case, or the answer set by an earlier row would carry over.
        app->hit = nullptr;
        if (c.fieldThere)
            app->hit = [&](QPointF) { return std::optional<AXNode>(field->element->node()); };
        const qsizetype clicks = stage.clicks().size();
        EXPECT_EQ(perform(Command::Click{c.target, "left"}), c.result) << c.what;
        EXPECT_EQ(stage.clicks().size() > clicks, c.clicked) << c.what;
        const bool pressed = c.result == "pressed";
        // The tree action is performed exactly when the answer says "pressed". A click that landed
        // must not press as well, or the button would act twice.
        EXPECT_EQ(!save->performed.isEmpty() || !placeless->performed.isEmpty(), pressed) << c.what;
    }
    // A right click that cannot reach the element opens its menu through the tree.
    placeless->actions = {"AXShowMenu"};
    EXPECT_EQ(perform(Command::Click{Target::Element{3}, "right"}), "pressed");
    EXPECT_EQ(placeless->performed, QStringList{"AXShowMenu"});
    // Typing into it names the real cause.
    EXPECT_EQ(perform(Command::Type{"x", 3}), "failed: the element has no place on the screen");
}

TEST_F(MacFixture, ClickAndBoxWithoutAScreenshot) {
    // The bare fixture has not looked at the screen yet. Points and boxes are measured in a
    // screenshot's pixels, so without one even a plain point has no meaning and is refused.
    EXPECT_EQ(perform(Command::Click{Target::Point{10, 10}, "left"}), "failed: no such element");
    EXPECT_EQ(perform(Command::MarkAt{Mark::frame, Target::Box{1, 1, 5, 5}, ""}), "failed: no such element");
}

TEST_F(Acting, SpansAndScaledPoints) {
    // The two ends may come in either order. The mark covers both frames: left 110 and top 60,
    // right 110 + 780 = 890 and bottom 90 + 500 = 590, so 780 by 530.
    EXPECT_EQ(perform(Command::MarkAt{Mark::frame, Target::Span{2, 1}, ""}), "ok, shown as mark 1");
    EXPECT_EQ(mac->drawn().last().place, QRectF(110, 60, 780, 530));
    EXPECT_EQ(perform(Command::MarkAt{Mark::frame, Target::Span{40, 42}, ""}), "failed: no such element");
    // A display of 910.67 points across is shown at 1.5 pixels per point.
    stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 2732.0 / 3, 512)}});
    // The scale belongs to the look, so the new display counts from here. Pixel 100 is then point
    // 100 / 1.5 = 66.67, and a frame around a point is 60 by 36, so it starts at 66.67 - 30 =
    // 36.67 and 66.67 - 18 = 48.67.
    observe();
    perform(Command::MarkAt{Mark::frame, Target::Point{100, 100}, ""});
    QRectF place = mac->drawn().last().place;
    EXPECT_NEAR(place.x(), 36.67, 0.01);
    EXPECT_NEAR(place.y(), 48.67, 0.01);
    EXPECT_EQ(place.size(), QSizeF(60, 36));
}

// Huge numbers a brain writes in thousandths become infinite when scaled: such a place, or one far
// outside every display, is refused before anything moves or is drawn.
TEST_F(Acting, PlacesThatCannotBeReachedAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // Covers infinity, a number that is huge but still finite, and one far to the left. In the
    // scroll, the box and the drawing a single bad coordinate among ordinary ones must be enough
    // for a refusal.
    const std::vector<Command> commands = {
        Command::Click{Target::Point{inf, inf}, "left"},
        Command::Click{Target::Point{1e308 * 1.366, 10}, "left"},
        Command::Click{Target::Point{-1e7, 10}, "left"},
        Command::Scroll{"down", 2, Target(Target::Point{10, inf})},
        Command::MarkAt{Mark::frame, Target::Box{10, 10, inf, 40}, ""},
        Command::Draw{{10, 10, inf, 20, 30, 30}, ""},
    };
    // Counted before the commands, as a refusal must come before any event is posted or mark
    // drawn, not just end in the right answer.
    const auto postedBefore = stage.desktop->posted().size();
    const auto drawnBefore = mac->drawn().size();
    for (const Command& command : commands)
        EXPECT_EQ(perform(command), "failed: that place is far outside the screen") << describe(command).toStdString();
    EXPECT_EQ(stage.desktop->posted().size(), postedBefore);
    EXPECT_EQ(mac->drawn().size(), drawnBefore);
    // A refusal leaves nothing behind that would spoil the next ordinary click.
    EXPECT_EQ(perform(Command::Click{Target::Point{300, 200}, "left"}), "clicked");
}

// The owner keeps what is typed into a password field out of the log: the body tells which
// commands write into one, by the element they name or by where the focus is.
TEST_F(Acting, TellsWhichCommandsWriteIntoAPasswordField) {
    auto password = stage.field(42, "Password", QRectF(110, 600, 200, 20), "AXTextField");
    password->element->put("AXSubrole", QStringLiteral("AXSecureTextField"));
    observe();
    std::optional<std::int64_t> secureNumber;
    // Finds the password field's number by asking about each of the three elements, and fails if a
    // second one also counts as secret.
    for (std::int64_t n = 1; n <= 3; ++n)
        if (mac->isSecret(Command::Type{"x", n})) {
            EXPECT_FALSE(secureNumber) << "one password field";
            secureNumber = n;
        }
    ASSERT_TRUE(secureNumber);
    EXPECT_TRUE(mac->isSecret(Command::Set{*secureNumber, "x"}));
    EXPECT_FALSE(mac->isSecret(Command::Type{"x", std::nullopt})) << "the focus is in the text area";
    // Replace names no element and so is judged by the focus. The click below names the password
    // field but writes nothing, so it is not secret.
    EXPECT_FALSE(mac->isSecret(Command::Replace{"a", "b"}));
    EXPECT_FALSE(mac->isSecret(Command::Click{Target::Element{*secureNumber}, "left"}));

    stage.focus(password);
    observe();
    EXPECT_TRUE(mac->isSecret(Command::Type{"x", std::nullopt}));
    EXPECT_TRUE(mac->isSecret(Command::Replace{"a", "b"}));
    // A click elsewhere takes the focus out of it, a click on it puts it back.
    EXPECT_EQ(perform(Command::Click{Target::Point{300, 200}, "left"}), "clicked");
    // There was no observe() since the click: the answer has to follow the focus as the Mac's own
    // clicks move it, or a password typed right after a click would reach the log.
    EXPECT_FALSE(mac->isSecret(Command::Type{"x", std::nullopt}));
    perform(Command::Click{Target::Element{*secureNumber}, "left"});
    EXPECT_TRUE(mac->isSecret(Command::Type{"x", std::nullopt}));
}

TEST_F(Acting, ScrollGoesToThePointOrTheWindow) {
    QList<PointerAct> acts;
    mac->glide = [&](QPointF, PointerAct act) -> QCoro::Task<void> {
        acts << act;
        co_return;
    };
    EXPECT_EQ(perform(Command::Scroll{"down", 2, std::nullopt}), "scrolled");
    auto posted = stage.desktop->posted();
    int wheels = 0;
    QPointF at;
    for (const auto& p : posted) {
        if (p.kind == fake::Posted::Kind::wheel) {
            ++wheels;
            // Each of the two steps asked for is one wheel event of three lines, negative for
            // down.
            EXPECT_EQ(p.vertical, -3);
        }
        if (p.kind == fake::Posted::Kind::move)
            at = p.at;
    }
    EXPECT_EQ(wheels, 2);
    // With no target the pointer goes to the middle of the window, 100 + 800/2 and 50 + 600/2.
    // `at` holds the last move, which is where the wheel turns.
    EXPECT_EQ(at, QPointF(500, 350));
    EXPECT_EQ(acts, QList<PointerAct>{PointerAct::scroll("down")});
}

TEST_F(Acting, OwnerActivityHoldsInputAndAStopEndsIt) {
    // Without this the key event below would not be noticed, and the press would go ahead at once.
    mac->input().watchOwner();
    OwnerEvent key;
    key.kind = OwnerEventKind::keyDown;
    stage.desktop->owner(key);
    // The owner keeps typing; a stop ends the wait.
    auto task = mac->perform(Command::Press{"tab"});
    int spins = 0;
    auto result = drive(
        [](QCoro::Task<QString> t, Mac& mac, int& spins) -> QCoro::Task<QString> {
            (void)spins;
            // A QCoro task runs at once up to its first wait, so the command is already holding
            // back for the owner when this stop reaches it.
            mac.stop();
            QString r = co_await std::move(t);
            co_return r;
        }(std::move(task), *mac, spins),
        *clock);
    EXPECT_EQ(result, "failed: stopped");
}

TEST_F(Acting, RunsAShellLine) {
    // The manual clock never reaches the time-out here.
    EXPECT_EQ(run(mac->perform(Command::Run{"exit 3"})), "exit 3\n");
    // Output and errors are collected apart, and the errors come last under their own heading,
    // whatever order they were written in.
    EXPECT_EQ(run(mac->perform(Command::Run{"echo out; echo err >&2"})), "exit 0\nout\n\n[errors] err");
    // Of 10,000 characters the first and the last 3,000 are kept around an ellipsis, so both the
    // start of the output and its end can be read.
    QString big = run(mac->perform(Command::Run{"head -c 10000 /dev/zero | tr '\\0' a"}));
    EXPECT_EQ(big, "exit 0\n" + QString(3000, 'a') + "\n" + QChar(0x2026) + "\n" + QString(3000, 'a'));
    // Characters are counted, not UTF-16 units: 4,000 emoji stay whole, 7,000 lose their middle,
    // and no emoji is split at either cut.
    const QString wave = QString::fromUtf8("👋");
    // printf repeats its format for each number seq gives, and %.0s uses the number up without
    // printing it, so this writes 4,000 emoji and nothing else.
    EXPECT_EQ(run(mac->perform(Command::Run{"printf '👋%.0s' $(seq 4000)"})), "exit 0\n" + wave.repeated(4000));
    EXPECT_EQ(run(mac->perform(Command::Run{"printf '👋%.0s' $(seq 7000)"})),
              "exit 0\n" + wave.repeated(3000) + "\n" + QChar(0x2026) + "\n" + wave.repeated(3000));
}

TEST_F(MacFixture, AProgramThatIgnoresTheTimeOutIsStillEnded) {
    // Past the 90 s limit SIGTERM goes unheard; after the grace SIGKILL ends it. Time moves only
    // once the program has set its trap.
    QTemporaryDir dir;
    const QString ready = dir.filePath("ready");
    // An ignored signal stays ignored in the programs a shell starts, so SIGTERM ends neither the
    // shell nor its sleep. The file is touched after the trap is set and so tells that it is in
    // force.
    Command stubborn = Command::Run{"trap '' TERM; touch " + ready + "; sleep 60; echo late"};
    std::optional<QString> result;
    // Needs a name: a coroutine made from a lambda reads its captures from the lambda object,
    // which has to live until the coroutine is done.
    auto perform = [&]() -> QCoro::Task<> {
        QString r = co_await mac->perform(stubborn);
        result = r;
    };
    auto performing = perform();
    // The one sleeper is the time limit. Were the clock moved before it sleeps, those 90 seconds
    // would not count towards it.
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(ready) && clock->sleepers() == 1; }, 60000));
    clock->advance(90s);
    // The second sleep is the grace after SIGTERM; the program must still be running here, as it
    // does not hear that signal.
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() == 1; }, 60000));
    EXPECT_FALSE(result.has_value());
    clock->advance(3s);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 60000));
    // The number is that of the signal that ended it, SIGKILL.
    EXPECT_TRUE(result->startsWith("exit 9\n")) << result->toStdString();
    EXPECT_FALSE(result->contains("late"));
}

TEST(MacRun, AProgramPastItsTimeIsEnded) {
    fake::Stage stage;
    auto workspace = std::make_shared<FakeWorkspace>();
    MacTiming timing;
    // This test runs on the system clock, so the limit is cut down to keep the real wait short.
    timing.runTimeout = 0.3;
    Mac mac(stage.platform(), stage.ax, workspace, Clock::system(), timing, QStringList());
    QElapsedTimer took;
    took.start();
    std::optional<QString> result;
    // Takes what it needs as parameters, not captures: the lambda is a temporary that is gone
    // after this statement, while the coroutine goes on.
    auto keep = [](Mac& mac, std::optional<QString>& out) -> QCoro::Task<> {
        Command command = Command::Run{"sleep 30"};
        QString r = co_await mac.perform(command);
        out = r;
    }(mac, result);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 20000));
    EXPECT_TRUE(result->startsWith("exit ")) << result->toStdString();
    // Half of the 30 seconds the program would sleep, so one that ran to its own end could not
    // pass.
    EXPECT_LT(took.elapsed(), 15000);
}

TEST_F(Acting, WaitingForTheScreen) {
    struct Case {
        Screen screen;
        std::int64_t ms;
        int changeOnGrab;  // 0: never
        QString starts;
    } cases[] = {
        {Screen::still, 300, 0, "waited"},
        {Screen::still, 2000, 0, "not confirmed: nothing has changed on the screen"},
        {Screen::moving, 2000, 0, "not confirmed: the screen is still moving"},
        {Screen::still, 2500, 3, "the screen has changed and is still after 0.7 s"},
    };
    // The stage's own handler plays the still or moving screen, so each case calls it from its
    // counter and puts it back afterwards.
    const auto moving = stage.desktop->onGrab;
    for (const Case& c : cases) {
        // The look is taken while the screen stands still, so that the wait has a steady picture
        // to compare with; the case's own behaviour starts after it.
        stage.setScreen(Screen::still);
        observe();
        stage.setScreen(c.screen);
        int grabs = 0;
        stage.desktop->onGrab = [&] {
            moving();
            // Counting starts at 1, so a case with 0 never changes the screen.
            if (++grabs == c.changeOnGrab)
                stage.changeScreen();
        };
        Instant before = clock->now();
        QString r = perform(Command::Wait{c.ms});
        EXPECT_TRUE(r.startsWith(c.starts)) << r.toStdString() << " grabs " << grabs;
        // A wait without a change has to last its full time. The last case may end early, after
        // 0.7 of its 2.5 seconds, because the screen has changed and settled.
        if (c.starts == "waited" || c.starts.contains("nothing"))
            EXPECT_GE(clock->now() - before, std::chrono::milliseconds(c.ms));
        stage.desktop->onGrab = moving;
    }
}

TEST_F(MacFixture, AWaitBeforeAnyLookOnlySleeps) {
    // With no earlier picture there is nothing to compare, so the wait takes no pictures and does
    // not claim that nothing changed.
    EXPECT_EQ(perform(Command::Wait{2000}), "waited");
    EXPECT_TRUE(stage.desktop->grabSizes().isEmpty());
    // Asked for longer than a wait may last: the answer says how long it was.
    const Instant before = clock->now();
    EXPECT_EQ(perform(Command::Wait{10000, true}), "waited 10 s, the most a wait may last");
    EXPECT_GE(clock->now() - before, 10s);
}

TEST_F(Acting, TheOwnersTurn) {
    QList<std::optional<int>> cleared;
    // Called with no number when all marks go at once, which the last checks of this test look
    // for.
    mac->clearMarks = [&](std::optional<int> id) { cleared << id; };
    // Puts up a mark that must be gone when the owner's turn is over.
    perform(Command::Note{"your turn", std::nullopt});
    auto task = mac->perform(Command::YourTurn{});
    bool clicked = false;
    clock->advance(0ms);
    // Half a second a step, as the owner's three minutes would take many more rounds at a finer
    // one: here it is about 360.
    auto result = drive(
        [](QCoro::Task<QString> t) -> QCoro::Task<QString> {
            QString r = co_await std::move(t);
            co_return r;
        }(std::move(task)),
        *clock, 500ms);
    (void)clicked;
    EXPECT_EQ(result, "the owner did nothing for three minutes; ask whether to go on");

    auto second = mac->perform(Command::YourTurn{});
    stage.desktop->onGrab = [] {};
    std::optional<QString> got;
    auto keep = [](QCoro::Task<QString> t, std::optional<QString>& out) -> QCoro::Task<> {
        QString r = co_await std::move(t);
        out = r;
    }(std::move(second), got);
    // The owner clicks once the body is waiting.
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
    OwnerEvent up;
    up.kind = OwnerEventKind::leftUp;
    // The fractions are cut off, not rounded: 50.9 is told as 50.
    up.at = QPointF(100.4, 50.9);
    stage.desktop->owner(up);
    // Moves time in small steps, and just when something sleeps on the clock, so that the body can
    // notice the click and finish. If neither happens in time, the loop ends and the check below
    // fails.
    while (!got && spinUntil([&] { return got.has_value() || clock->sleepers() > 0; }))
        if (!got)
            clock->advance(20ms);
    EXPECT_EQ(got, "the owner clicked at 100 50");
    EXPECT_EQ(cleared.last(), std::nullopt);
    EXPECT_FALSE(mac->hasMarks());
}

TEST_F(Acting, OpenAndOpenChat) {
    workspace->programs = {};
    EXPECT_TRUE(perform(Command::Open{"nothing-like-this"}).startsWith("failed"));
    // Drops the six characters of "codex:" and builds the link from the rest.
    mac->chatLink = [](QString handle) { return Mac::chatLinkFor("codex://threads/", handle.mid(6)); };
    stage.setScreen(Screen::still);
    // The handler took the link, but on a still screen nothing shows that a chat opened, so the
    // answer stays unconfirmed.
    EXPECT_EQ(perform(Command::OpenChat{"codex:abc"}), "not confirmed: nothing has changed on the screen");
    EXPECT_EQ(workspace->handed.last(), "codex://threads/abc");
    workspace->handlerTakes = false;
    EXPECT_EQ(perform(Command::OpenChat{"codex:abc"}), "failed: could not open the chat");
    // Passes the handle through as the link, so that text which is no link reaches the check
    // before the handler, where "--help" could be read as an option.
    mac->chatLink = [](QString handle) { return handle; };
    // The handler would accept anything now, so the two failures below come from the Mac's own
    // check of the link.
    workspace->handlerTakes = true;
    EXPECT_EQ(perform(Command::OpenChat{"--help"}), "failed: could not open the chat");
    EXPECT_EQ(perform(Command::OpenChat{"not a link"}), "failed: could not open the chat");
    // A chat on another computer: nothing here is asked to open it.
    const qsizetype handed = workspace->handed.size();
    // A name means that the chat lives on that computer; an empty string means that it is here.
    mac->chatPlace = [](QString handle) { return handle == "codex:far" ? QString("studio") : QString(); };
    EXPECT_EQ(perform(Command::OpenChat{"codex:far"}),
              "failed: that chat is on studio, not on this computer; it cannot be opened from here");
    EXPECT_EQ(workspace->handed.size(), handed);
}

TEST(ChatLink, TheIdCannotChangeTheLinksForm) {
    // An ordinary id passes unchanged. In the next one &, =, / and # are escaped, or "y=1" would
    // become a second parameter and "z" a fragment of the link.
    EXPECT_EQ(Mac::chatLinkFor("codex://threads/", "abc-1"), "codex://threads/abc-1");
    EXPECT_EQ(Mac::chatLinkFor("claude://resume?session=", "x&y=1/../#z"),
              "claude://resume?session=x%26y%3D1%2F..%2F%23z");
}
