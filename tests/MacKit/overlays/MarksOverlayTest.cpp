#include "MacKit/Brand.h"
#include "MacKit/overlays/MarksOverlay.h"
#include "MacKit/overlays/OwnWindows.h"

#include "Pictures.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <random>

using namespace tuvela;
using namespace std::chrono_literals;
using tuvela::test::ManualClock;
using tuvela::test::spinUntil;

namespace {

Random seeded(unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](double low, double high) { return std::uniform_real_distribution<double>(low, high)(*engine); };
}

const QRect mainBounds(0, 0, 1280, 800);

Drawing mark(int id, QString kind, QRectF place, QString text = {}) {
    Drawing drawing;
    drawing.id = id;
    drawing.kind = std::move(kind);
    drawing.place = place;
    drawing.text = std::move(text);
    return drawing;
}

struct Overlay {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MarksOverlay overlay{clock};
    QList<Monitor> screens = {{QStringLiteral("main"), mainBounds}};
    int expired = 0;

    Overlay() {
        overlay.displays = [this] { return screens; };
        overlay.random = seeded(11);
        overlay.onExpire = [this] { ++expired; };
    }
    MarksView* view(const QString& id = QStringLiteral("main")) { return overlay.window(id); }
    const MarksView::Group& group(int id, const QString& display = QStringLiteral("main")) {
        return view(display)->groups().at(id);
    }
    // Moves time on and lets the woken tasks run.
    void pass(Duration by) {
        clock->advance(by);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (const auto& s : screens)
            if (auto* v = view(s.id))
                v->tick();
    }
};

} // namespace

TEST(Marks, WidthFactorFollowsTheThickness) {
    struct Case {
        std::optional<double> thickness;
        double scale;
    };
    for (const Case& c : {Case{std::nullopt, 0.7333333333333334}, Case{12, 2}, Case{1, 0.4}, Case{30, 4}, Case{6, 1}})
        EXPECT_DOUBLE_EQ(widthScale(c.thickness), c.scale);
}

TEST(Marks, RibbonIsTheOutlineWithRoundEnds) {
    const Stroke stroke = Stroke::curve({0, 0}, {50, 0}, {100, 0}, {150, 0}, 10);
    const QPainterPath path = ribbon(stroke, seeded(1));
    // The tapered body and the discs of 0.4 x width at both ends.
    EXPECT_TRUE(path.contains(QPointF(75, 0)));
    EXPECT_TRUE(path.contains(QPointF(-1.5, 0)));
    EXPECT_FALSE(path.contains(QPointF(-2.5, 0)));
    EXPECT_TRUE(path.contains(QPointF(151.5, 0)));
    EXPECT_FALSE(path.contains(QPointF(75, 6)));
}

TEST(Marks, LabelTakesTheFirstFreeSpot) {
    const QSizeF view(1280, 800);
    const QSizeF box(100, 30);
    const QRectF near(500, 300, 200, 100);
    // Above the mark, centred.
    EXPECT_EQ(labelSpot(box, near, 0, false, view, {}), QRectF(550, 262, 100, 30));
    // Below first when asked.
    EXPECT_EQ(labelSpot(box, near, 0, true, view, {}), QRectF(550, 408, 100, 30));
    // The spot above is taken: under.
    EXPECT_EQ(labelSpot(box, near, 0, false, view, {QRectF(550, 262, 100, 30)}), QRectF(550, 408, 100, 30));
    // Above and under taken: right, then left.
    const QList<QRectF> both = {QRectF(550, 262, 100, 30), QRectF(550, 408, 100, 30)};
    EXPECT_EQ(labelSpot(box, near, 0, false, view, both), QRectF(710, 335, 100, 30));
    // A side label: beside at the middle, then one box lower, one higher.
    EXPECT_EQ(labelSpot(box, near, 1, false, view, {}), QRectF(710, 335, 100, 30));
    EXPECT_EQ(labelSpot(box, near, -1, false, view, {}), QRectF(390, 335, 100, 30));
    EXPECT_EQ(labelSpot(box, near, -1, false, view, {QRectF(390, 335, 100, 30)}), QRectF(390, 371, 100, 30));
    // Too close to the top for "above": under it.
    EXPECT_EQ(labelSpot(box, QRectF(500, 40, 200, 20), 0, false, view, {}), QRectF(550, 68, 100, 30));
    // Nowhere fits: above the mark, kept 34 points inside the display.
    const QList<QRectF> everything = {QRectF(0, 0, 1280, 800)};
    EXPECT_EQ(labelSpot(box, QRectF(500, 10, 200, 20), 0, false, view, everything), QRectF(550, 34, 100, 30));
    EXPECT_EQ(labelSpot(box, QRectF(500, 790, 200, 20), 0, false, view, everything), QRectF(550, 736, 100, 30));
    // xc keeps the box 8 points inside the sides.
    EXPECT_EQ(labelSpot(box, QRectF(0, 300, 20, 20), 0, false, view, {}).x(), 8);
    EXPECT_EQ(labelSpot(box, QRectF(1270, 300, 20, 20), 0, false, view, {}).x(), 1280 - 100 - 8);
}

TEST(Marks, EachKindTakesItsPlace) {
    Overlay o;
    // Any kind outside the list is a frame: four 12-point strips of the place grown by 8.
    o.overlay.show(mark(1, QStringLiteral("box"), QRectF(100, 100, 200, 100)));
    const auto& frame = o.group(1);
    ASSERT_EQ(frame.inks.size(), 1u);
    ASSERT_EQ(frame.places.size(), 4);
    EXPECT_EQ(frame.places[0], QRectF(92, 92, 216, 12));
    EXPECT_EQ(frame.places[3], QRectF(296, 92, 12, 116));
    EXPECT_EQ(frame.inks[0].points.first(), QPointF(92 + 14, 92));

    // A circle around 100 x 40 is drawn in 154 x 79.2.
    o.overlay.show(mark(2, QStringLiteral("circle"), QRectF(600, 100, 100, 40)));
    const QRectF ring = o.group(2).places[0];
    EXPECT_DOUBLE_EQ(ring.width(), 154);
    EXPECT_NEAR(ring.height(), 79.2, 1e-9);
    EXPECT_EQ(ring.center(), QPointF(650, 120));

    // An arrow to a mark in the lower right: from 150 left and 95 above its tip, 8 left of the mark.
    o.overlay.show(mark(3, QStringLiteral("arrow"), QRectF(900, 600, 100, 50)));
    const auto& arrow = o.group(3);
    ASSERT_EQ(arrow.inks.size(), 3u);
    const QPointF tip(892, 625);
    EXPECT_EQ(arrow.inks[0].points.first(), tip + QPointF(-150, -95));
    EXPECT_EQ(arrow.inks[0].points.last(), tip);
    EXPECT_EQ(arrow.inks[1].points.last(), tip);
    EXPECT_EQ(arrow.inks[2].points.last(), tip);
    EXPECT_NEAR(QLineF(arrow.inks[1].points.first(), tip).length(), 25, 1e-9);
    // Drawn one after another: the shaft (41 points) 0.32 s, each barb 0.12 s.
    EXPECT_DOUBLE_EQ(arrow.inks[1].begin - arrow.inks[0].begin, 0.32);
    EXPECT_DOUBLE_EQ(arrow.inks[2].begin - arrow.inks[1].begin, 0.12);

    // A bracket near the right edge stands on the left, its label to the left.
    o.overlay.show(mark(4, QStringLiteral("bracket"), QRectF(1150, 300, 100, 40), QStringLiteral("тут")));
    const auto& bracket = o.group(4);
    ASSERT_EQ(bracket.inks.size(), 2u);
    EXPECT_EQ(bracket.inks[0].points.first(), QPointF(1142, 300));
    EXPECT_LT(bracket.inks[0].points.last().x(), 1142);
    ASSERT_EQ(bracket.views.size(), 1u);
    EXPECT_LT(bracket.views[0].frame.right(), 1150 - 40);
    // The 81-point strokes of a bracket reveal in 0.36 s each.
    EXPECT_DOUBLE_EQ(bracket.inks[0].duration, 0.36);

    // Underline and highlight take the place grown by 8; a drawn line its place.
    o.overlay.show(mark(5, QStringLiteral("underline"), QRectF(100, 400, 300, 30)));
    EXPECT_EQ(o.group(5).places[0], QRectF(92, 392, 316, 46));
    o.overlay.show(mark(6, QStringLiteral("highlight"), QRectF(100, 500, 300, 30)));
    EXPECT_EQ(o.group(6).places[0], QRectF(92, 492, 316, 46));
    EXPECT_EQ(o.group(6).highlights[0].rect, QRectF(94, 497, 312, 36));
    Drawing line = mark(7, QStringLiteral("draw"), QRectF(100, 600, 300, 100));
    line.points = {{100, 600}, {250, 700}, {400, 620}};
    o.overlay.show(line);
    EXPECT_EQ(o.group(7).places[0], QRectF(100, 600, 300, 100));
    EXPECT_EQ(o.group(7).inks[0].points.first(), QPointF(100, 600));
    // The default thickness: a 7-point pen at 0.7333..., the mask three times as wide.
    EXPECT_NEAR(o.group(7).inks[0].maskWidth, 3 * 7 * 0.7333333333333334, 1e-9);
}

TEST(Marks, LabelsKeepOffEarlierLabelsCirclesAndNotes) {
    Overlay o;
    o.overlay.show(mark(1, QStringLiteral("frame"), QRectF(400, 300, 200, 100), QStringLiteral("перша")));
    o.overlay.show(mark(2, QStringLiteral("frame"), QRectF(400, 300, 200, 100), QStringLiteral("друга")));
    const QRectF first = o.group(1).views[0].frame;
    const QRectF second = o.group(2).views[0].frame;
    EXPECT_FALSE(first.intersects(second));

    // Inside an earlier frame is allowed (only its edges are taken), over a circle's rectangle not.
    Overlay p;
    p.overlay.show(mark(1, QStringLiteral("frame"), QRectF(200, 100, 800, 600)));
    p.overlay.show(mark(2, QStringLiteral("underline"), QRectF(500, 400, 200, 20), QStringLiteral("всередині")));
    const QRectF inside = p.group(2).views[0].frame;
    EXPECT_TRUE(QRectF(200, 100, 800, 600).contains(inside));

    Overlay q;
    // Above the underline lies inside the circle's rectangle: the label goes under.
    q.overlay.show(mark(1, QStringLiteral("circle"), QRectF(300, 200, 600, 100)));
    q.overlay.show(mark(2, QStringLiteral("underline"), QRectF(500, 300, 200, 20), QStringLiteral("поза колом")));
    EXPECT_FALSE(q.group(2).views[0].frame.intersects(q.group(1).places[0]));
    EXPECT_GT(q.group(2).views[0].frame.top(), 320);

    Drawing note = mark(1, QStringLiteral("note"), QRectF(400, 200, 400, 300), QStringLiteral("Нотатка"));
    Overlay r;
    r.overlay.show(note);
    r.overlay.show(mark(2, QStringLiteral("underline"), QRectF(500, 520, 200, 20), QStringLiteral("мітка")));
    EXPECT_GT(r.group(2).views[0].frame.top(), 540);
    EXPECT_FALSE(r.group(2).views[0].frame.intersects(QRectF(400, 200, 400, 300)));
    // A note gets no label of its own.
    EXPECT_EQ(r.group(1).views.size(), 1u);
    EXPECT_TRUE(r.group(1).views[0].note);
}

TEST(Marks, NoteColoursFollowTheGround) {
    struct Case {
        Drawing::Ground ground;
        QString colour;
        QColor text;
        std::optional<QColor> glow;
        bool card;
    };
    const Case cases[] = {
        {Drawing::Ground::light, QStringLiteral("gold"), Qt::black, QColor(Qt::white), false},
        {Drawing::Ground::dark, QStringLiteral("gold"), Qt::white, QColor(Qt::black), false},
        {Drawing::Ground::card, QStringLiteral("gold"), Qt::white, std::nullopt, true},
        {Drawing::Ground::light, QStringLiteral("red"), Brand::colour(QStringLiteral("red")), QColor(Qt::white), false},
        {Drawing::Ground::card, QStringLiteral("red"), Brand::colour(QStringLiteral("red")), std::nullopt, true},
    };
    for (const Case& c : cases) {
        Overlay o;
        Drawing note = mark(1, QStringLiteral("note"), QRectF(100, 100, 300, 120), QStringLiteral("Текст нотатки"));
        note.ground = c.ground;
        note.colour = c.colour;
        note.font = 22;
        o.overlay.show(note);
        const auto& writing = *o.group(1).views[0].note;
        EXPECT_EQ(writing.text().colour, c.text);
        EXPECT_EQ(writing.text().glow, c.glow);
        EXPECT_EQ(writing.card(), c.card);
        EXPECT_EQ(writing.text().font.pixelSize(), 22);
        EXPECT_EQ(writing.frame(), QRectF(100, 100, 300, 120));
    }
}

TEST(Marks, ClearErasesAndTheEmptyWindowCloses) {
    Overlay o;
    o.overlay.show(mark(1, QStringLiteral("frame"), QRectF(100, 100, 200, 100), QStringLiteral("раз")));
    o.overlay.show(mark(2, QStringLiteral("circle"), QRectF(600, 300, 200, 100)));
    MarksView* view = o.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(OwnWindows::contains(view->winId()));
    EXPECT_EQ(view->objectName(), QStringLiteral("tuvela-own-marks"));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(view->geometry(), mainBounds);

    // Clearing a number that is not shown does nothing.
    o.overlay.clear(9);
    EXPECT_EQ(view->groups().size(), 2u);

    o.overlay.clear(1);
    EXPECT_EQ(view->groups().size(), 1u);
    o.pass(700ms);
    EXPECT_EQ(o.view(), view) << "a window that still holds a mark stays";

    o.overlay.clear();
    EXPECT_TRUE(view->groups().empty());
    o.pass(300ms);
    // A mark within the 0.6 s keeps the window.
    o.overlay.show(mark(3, QStringLiteral("underline"), QRectF(100, 100, 200, 30)));
    o.pass(400ms);
    EXPECT_EQ(o.view(), view);
    EXPECT_TRUE(view->isVisible());

    o.overlay.clear();
    o.pass(599ms);
    EXPECT_EQ(o.view(), view);
    o.pass(1ms);
    EXPECT_EQ(o.view(), nullptr);
    EXPECT_EQ(o.overlay.windowCount(), 0u);
    // The next mark makes a new window.
    o.overlay.show(mark(4, QStringLiteral("frame"), QRectF(100, 100, 200, 100)));
    EXPECT_NE(o.view(), nullptr);
}

TEST(Marks, EraseWithdrawsTheInkThenDropsIt) {
    Overlay o;
    o.overlay.show(mark(1, QStringLiteral("frame"), QRectF(100, 100, 200, 100), QStringLiteral("мітка")));
    MarksView* view = o.view();
    o.pass(1s);
    const QImage drawn = view->picture();
    EXPECT_GT(qAlpha(drawn.pixel(92 + 100, 92)), 0) << "ink on the frame's top edge";
    o.overlay.clear(1);
    EXPECT_TRUE(view->animating());
    o.pass(100ms);
    EXPECT_TRUE(view->animating());
    o.pass(130ms);
    EXPECT_FALSE(view->animating());
    const QImage erased = view->picture();
    for (int y = 0; y < erased.height(); y += 7)
        for (int x = 0; x < erased.width(); x += 7)
            ASSERT_EQ(qAlpha(erased.pixel(x, y)), 0) << x << "," << y;
}

TEST(Marks, ExpireThreeHundredSecondsAfterTheLastMark) {
    Overlay o;
    o.overlay.show(mark(1, QStringLiteral("frame"), QRectF(100, 100, 200, 100)));
    o.pass(299s);
    o.overlay.show(mark(2, QStringLiteral("frame"), QRectF(500, 100, 200, 100)));
    o.pass(299s);
    EXPECT_EQ(o.expired, 0);
    o.pass(1s);
    EXPECT_EQ(o.expired, 1);

    // A clear of everything before the expiry: never called. A clear of one mark keeps it running.
    Overlay p;
    p.overlay.show(mark(1, QStringLiteral("frame"), QRectF(100, 100, 200, 100)));
    p.overlay.show(mark(2, QStringLiteral("frame"), QRectF(500, 100, 200, 100)));
    p.overlay.clear(1);
    p.pass(300s);
    EXPECT_EQ(p.expired, 1);
    Overlay q;
    q.overlay.show(mark(1, QStringLiteral("frame"), QRectF(100, 100, 200, 100)));
    q.pass(100s);
    q.overlay.clear();
    q.pass(400s);
    EXPECT_EQ(q.expired, 0);
}

TEST(Marks, EveryDisplayHasItsOwnWindow) {
    Overlay o;
    o.screens.append({QStringLiteral("right"), QRect(1280, 0, 1280, 800)});
    o.overlay.show(mark(1, QStringLiteral("frame"), QRectF(100, 100, 200, 100)));
    o.overlay.show(mark(2, QStringLiteral("frame"), QRectF(1500, 100, 200, 100)));
    // A place off every display goes to the main one.
    o.overlay.show(mark(3, QStringLiteral("frame"), QRectF(-900, 100, 200, 100)));
    ASSERT_EQ(o.overlay.windowCount(), 2u);
    EXPECT_EQ(o.view(QStringLiteral("right"))->geometry(), QRect(1280, 0, 1280, 800));
    // Drawn in the display's own coordinates.
    EXPECT_EQ(o.group(2, QStringLiteral("right")).places[0].topLeft(), QPointF(1500 - 1280 - 8, 92));
    EXPECT_EQ(o.view()->groups().size(), 2u);
    o.overlay.clear();
    EXPECT_TRUE(o.view()->groups().empty());
    EXPECT_TRUE(o.view(QStringLiteral("right"))->groups().empty());
    o.pass(600ms);
    EXPECT_EQ(o.overlay.windowCount(), 0u);
}

TEST(Marks, IdleRunsNoTimer) {
    Overlay o;
    Drawing note = mark(1, QStringLiteral("note"), QRectF(100, 100, 300, 120), QString(40, 'a'));
    o.overlay.show(note);
    o.overlay.show(mark(2, QStringLiteral("highlight"), QRectF(500, 500, 200, 30)));
    MarksView* view = o.view();
    EXPECT_TRUE(view->ticking());
    o.pass(500ms);
    EXPECT_TRUE(view->ticking()) << "the note is still being written";
    o.pass(500ms);
    EXPECT_FALSE(view->animating());
    EXPECT_TRUE(spinUntil([&] { return !view->ticking(); }));
    o.overlay.clear();
    EXPECT_TRUE(view->ticking());
    o.pass(600ms);
    EXPECT_EQ(o.overlay.windowCount(), 0u);
}

TEST(Marks, PicturesOfEveryKind) {
    const QString text = QStringLiteral("Ось тут");
    struct Case {
        const char* name;
        Drawing drawing;
    };
    Drawing line = mark(1, QStringLiteral("draw"), QRectF(200, 150, 300, 150), text);
    line.points = {{200, 250}, {280, 160}, {380, 280}, {500, 170}};
    Drawing thick = mark(1, QStringLiteral("frame"), QRectF(250, 170, 260, 110), text);
    thick.colour = QStringLiteral("red");
    thick.thickness = 12;
    Drawing note = mark(1, QStringLiteral("note"), QRectF(150, 120, 420, 0),
                        QStringLiteral("Натисніть «Зберегти» праворуч угорі, а потім закрийте вікно."));
    note.place.setSize(MarksOverlay::noteSize(note.text, 20));
    note.place.setWidth(std::min(note.place.width(), 420.0));
    Drawing lightNote = note;
    lightNote.ground = Drawing::Ground::light;
    const Case cases[] = {
        {"frame", mark(1, QStringLiteral("frame"), QRectF(250, 170, 260, 110), text)},
        {"frame-red-thick", thick},
        {"circle", mark(1, QStringLiteral("circle"), QRectF(280, 190, 200, 70), text)},
        {"arrow", mark(1, QStringLiteral("arrow"), QRectF(420, 260, 120, 50), text)},
        {"underline", mark(1, QStringLiteral("underline"), QRectF(250, 200, 260, 30), text)},
        {"highlight", mark(1, QStringLiteral("highlight"), QRectF(250, 200, 260, 30), text)},
        {"bracket", mark(1, QStringLiteral("bracket"), QRectF(250, 140, 260, 140), text)},
        {"draw", line},
        {"note-card", note},
        {"note-light", lightNote},
    };
    for (const Case& c : cases) {
        Overlay o;
        o.screens = {{QStringLiteral("main"), QRect(0, 0, 760, 440)}};
        o.overlay.show(c.drawing);
        o.pass(2s);
        const QImage picture = o.view()->picture();
        EXPECT_TRUE(tuvela::test::overBackdrop(picture).save(tuvela::test::picturePath(QStringLiteral("mark-") + c.name)));
        int inked = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                inked += qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_GT(inked, 100) << c.name;
    }
    // Half way through the writing of a note: part of the text and the pen dot.
    Overlay o;
    o.screens = {{QStringLiteral("main"), QRect(0, 0, 760, 440)}};
    o.overlay.show(note);
    o.pass(500ms);
    EXPECT_TRUE(tuvela::test::overBackdrop(o.view()->picture()).save(tuvela::test::picturePath(QStringLiteral("note-writing"))));
}
