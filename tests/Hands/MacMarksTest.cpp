#include "MacFixture.h"

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;

namespace {

struct Marks : MacFixture {
    QList<std::optional<int>> cleared;
    QList<Drawing> shownMarks;
    void SetUp() override {
        MacFixture::SetUp();
        mac->clearMarks = [this](std::optional<int> id) { cleared << id; };
        mac->showMark = [this](Drawing d) { shownMarks << d; };
        stage.program(42, "Mousepad", "notes.txt");
        stage.button(42, "Save", QRectF(120, 160, 40, 20));
        observe();
    }
    QString markSave() { return perform(Command::MarkAt{Mark::circle, Target::Element{1}, "here"}); }
};

} // namespace

TEST_F(Marks, EraseOldTakesOnlyTheOldOnesInOrder) {
    mac->eraseOld(1);
    EXPECT_TRUE(cleared.isEmpty());
    ASSERT_EQ(markSave(), "ok, shown as mark 1");
    ASSERT_EQ(markSave(), "ok, shown as mark 2");
    clock->advance(3s);
    ASSERT_EQ(markSave(), "ok, shown as mark 3");
    mac->eraseOld(2.5);
    EXPECT_EQ(cleared, (QList<std::optional<int>>{1, 2}));
    ASSERT_EQ(mac->drawn().size(), 1);
    EXPECT_EQ(mac->drawn().first().id, 3);
    EXPECT_EQ(shownMarks.first().kind, "circle");
    EXPECT_EQ(shownMarks.first().place, QRectF(120, 160, 40, 20));
    EXPECT_EQ(shownMarks.first().font, 18);
}

TEST_F(Marks, EraseByIdAllAndIdsNeverReused) {
    markSave();
    mac->erase(7);
    EXPECT_EQ(cleared, (QList<std::optional<int>>{7}));
    EXPECT_EQ(mac->drawn().size(), 1);
    EXPECT_TRUE(mac->hasMarks());
    mac->erase();
    EXPECT_EQ(cleared.last(), std::nullopt);
    EXPECT_FALSE(mac->hasMarks());
    EXPECT_EQ(markSave(), "ok, shown as mark 2");
    EXPECT_EQ(perform(Command::Clear{1}), "failed: no such mark");
    EXPECT_EQ(perform(Command::Clear{2}), "ok");
    EXPECT_EQ(perform(Command::Clear{std::nullopt}), "ok");
    EXPECT_EQ(perform(Command::MarkAt{Mark::frame, Target::Element{9}, ""}), "failed: no such element");
}

TEST_F(Marks, PenColoursTheNextMarksUntilANewRequest) {
    EXPECT_EQ(perform(Command::Pen{"red", 4.0}), "ok");
    markSave();
    EXPECT_EQ(shownMarks.last().colour, "red");
    EXPECT_EQ(shownMarks.last().thickness, 4.0);
    observe(true);
    markSave();
    EXPECT_EQ(shownMarks.last().colour, "red");
    observe(false);
    markSave();
    EXPECT_EQ(shownMarks.last().colour, "gold");
    EXPECT_EQ(shownMarks.last().thickness, std::nullopt);
}

TEST_F(Marks, DrawAndNotes) {
    EXPECT_EQ(perform(Command::Draw{{10, 20, 30, 5, 50}, "line"}), "ok, shown as mark 1");
    EXPECT_EQ(shownMarks.last().points, (QList<QPointF>{{10, 20}, {30, 5}}));
    EXPECT_EQ(shownMarks.last().place, QRectF(10, 5, 20, 15));
    struct Case {
        std::optional<std::int64_t> size;
        double font;
    } cases[] = {{std::nullopt, 18}, {8, 12}, {100, 64}, {30, 30}};
    for (const Case& c : cases) {
        perform(Command::Note{"a note", c.size});
        EXPECT_EQ(shownMarks.last().font, c.font);
        EXPECT_EQ(shownMarks.last().kind, "note");
    }
}

TEST_F(MacFixture, NoteWithoutAScreenshotStandsAtEighty) {
    Drawing last;
    mac->showMark = [&](Drawing d) { last = d; };
    EXPECT_EQ(perform(Command::Draw{{1, 2, 3, 4}, ""}), "failed: no screenshot");
    EXPECT_EQ(perform(Command::Note{"hi", std::nullopt}), "ok, shown as mark 1");
    EXPECT_EQ(last.place.topLeft(), QPointF(80, 80));
    EXPECT_EQ(last.ground, Drawing::Ground::card);
}

TEST_F(MacFixture, SlotsNobodyFilledAnswerPlainly) {
    struct Case {
        Command command;
        QString result;
    } cases[] = {
        {Command::Wish{"x"}, "failed: not available"},
        {Command::Met{"mum", "Olena", "Signal"}, "ok"},
        {Command::Rest{}, "ok"},
        {Command::Remember{"rule"}, "ok, remembered"},
        {Command::FindChat{"words"}, "failed: not available"},
        {Command::Report{}, "failed: not available"},
        {Command::Learn{"app", "way"}, "failed: not available"},
        {Command::Teach{"words", "steps"}, "failed: not available"},
        {Command::Forget{"rule"}, "failed: not available"},
        {Command::Say{"hi"}, "ok"},
        {Command::Ask{"hi"}, "ok"},
        {Command::Done{"hi"}, "ok"},
        {Command::Board{"t", "x"}, "ok"},
        {Command::Look{}, "ok"},
        {Command::More{}, "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(perform(c.command), c.result);
    EXPECT_TRUE(stage.desktop->posted().empty());
}

TEST_F(MacFixture, FilledSlotsGetTheirArguments) {
    QStringList got;
    mac->learn = [&](QString app, QString way) -> QCoro::Task<QString> {
        got << app << way;
        co_return QStringLiteral("ok, kept for the next time");
    };
    mac->met = [&](QString said, QString name, QString app) -> QCoro::Task<void> {
        got << said << name << app;
        co_return;
    };
    EXPECT_EQ(perform(Command::Learn{"Mousepad", "save with ctrl+s"}), "ok, kept for the next time");
    EXPECT_EQ(perform(Command::Met{"mum", "Olena", "Signal"}), "ok");
    EXPECT_EQ(got, (QStringList{"Mousepad", "save with ctrl+s", "mum", "Olena", "Signal"}));
}

TEST_F(Marks, OwnerClickForgetsThePlaceAndOldMarks) {
    auto field = stage.field(42, "Body", QRectF(100, 100, 400, 300));
    stage.focus(field);
    observe();
    ASSERT_EQ(perform(Command::Type{"hi", std::nullopt}), "ok, the text is in the field");
    ASSERT_TRUE(mac->place());
    markSave();
    mac->ownerClicked();
    EXPECT_FALSE(mac->place());
    EXPECT_TRUE(mac->hasMarks());
    clock->advance(1s);
    mac->ownerClicked();
    EXPECT_FALSE(mac->hasMarks());
}
