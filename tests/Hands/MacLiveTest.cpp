#include "MacFixture.h"

using namespace tuvela;
using namespace tuvela::test;
using Screen = fake::Stage::Screen;
using Return = fake::Stage::Return;

namespace {

struct Live : MacFixture {
    std::shared_ptr<fake::Stage::Field> field;
    void SetUp() override {
        MacFixture::SetUp();
        stage.program(42, "Signal", "Chat with Anna", QRectF(100, 100, 800, 600));
        field = stage.field(42, "Message", QRectF(110, 600, 780, 60), "AXTextField");
        stage.focus(field);
    }
    void setText(const QString& text) {
        field->text = text;
        field->start = text.size();
        field->length = 0;
        stage.refresh(field);
    }
    QString write(const QString& text) { return drive(mac->writeNow(text), *clock); }
    QString send() { return drive(mac->sendNow(), *clock); }
};

} // namespace

TEST_F(Live, WritingJoinsWithASpaceOnlyBeforeWords) {
    struct Case {
        QString before, text, after;
    } cases[] = {
        {"Hello", "world", "Hello world"},
        {"Hello", ", world", "Hello, world"},
        {"Hello ", "world", "Hello world"},
        {"", "world", "world"},
        {"Say", "\u00abhi\u00bb", "Say \u00abhi\u00bb"},
        {"Count", "42", "Count 42"},
    };
    for (const Case& c : cases) {
        setText(c.before);
        mac->ownerClicked();  // no known place: only the field's own text counts
        EXPECT_EQ(write(c.text), "ok, written");
        EXPECT_EQ(field->text, c.after);
    }
    EXPECT_EQ(mac->place(), (Mac::Place{42, " 42"}));
}

TEST_F(Live, AFieldThatIgnoresThePasteOrShowsSomethingElseIsNotWritten) {
    setText("Hello");
    field->takesPaste = false;
    EXPECT_EQ(write("world"), "failed: the field did not take the text; call do with the whole request");
    EXPECT_FALSE(mac->place());
    // The field changes, but not into the text: that is not written either.
    field->takesPaste = true;
    stage.desktop->onPosted = [this, inner = stage.desktop->onPosted](const fake::Posted& event) {
        inner(event);
        if (field->text.endsWith("world")) {
            field->text = "Hello wor";
            stage.refresh(field);
        }
    };
    EXPECT_EQ(write("world"),
              "failed: the field does not show the text; it has: Hello wor; call do with the whole request");
    EXPECT_FALSE(mac->place());
}

TEST_F(Live, AMessengerWithoutAReadableValue) {
    field->readable = false;
    field->onReturn = Return::sends;
    stage.refresh(field);
    // No earlier write: the field is editable, so the piece goes in, checked on the screen.
    EXPECT_EQ(write("Hi"), "ok, written");
    EXPECT_EQ(write("there"), "ok, written");
    EXPECT_EQ(field->text, "Hi there");
    EXPECT_EQ(send(), "ok, sent");
    EXPECT_EQ(field->sent, QStringList{"Hi there"});
    EXPECT_EQ(mac->place(), (Mac::Place{42, ""}));
    // After the send the next piece starts without a joining space.
    EXPECT_EQ(write("Next"), "ok, written");
    EXPECT_EQ(field->text, "Next");
    // A screen that shows nothing new: the text has not arrived; return changed nothing.
    stage.setScreen(Screen::still);
    EXPECT_EQ(write("more"), "failed: the text has not arrived");
    EXPECT_EQ(send(), "failed: return has changed nothing");
}

TEST_F(Live, AnotherProgramWithoutAField) {
    EXPECT_EQ(write("Hi"), "ok, written");
    stage.program(9, "Files", "Home");
    EXPECT_EQ(write("Hi"), Mac::noField);
    EXPECT_EQ(send(), "failed: nothing is known to be written here; call do");
}

TEST_F(Live, SendingInAMultiLineEditorTakesTheLineBack) {
    setText("Dear Anna");
    field->onReturn = Return::line;
    EXPECT_EQ(send(), "failed: return does not send here");
    EXPECT_EQ(field->text, "Dear Anna");
    setText("Dear Anna");
    field->onReturn = Return::sends;
    EXPECT_EQ(write("thanks"), "ok, written");
    EXPECT_EQ(send(), "ok, sent");
    EXPECT_EQ(field->sent, QStringList{"Dear Anna thanks"});
    EXPECT_EQ(mac->place(), (Mac::Place{42, ""}));
}

TEST_F(Live, AStopEndsTheWaitForTheOwner) {
    mac->input().watchOwner();
    OwnerEvent key;
    key.kind = OwnerEventKind::keyDown;
    stage.desktop->owner(key);
    auto task = mac->writeNow("Hi");
    mac->stop();
    EXPECT_EQ(drive(std::move(task), *clock), "failed: stopped");
    EXPECT_EQ(field->text, "");
}
