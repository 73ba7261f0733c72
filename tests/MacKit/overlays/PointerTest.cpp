#include "MacKit/overlays/OwnWindows.h"
#include "MacKit/overlays/Pointer.h"

#include "Pictures.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace tuvela;
using namespace std::chrono_literals;
using tuvela::test::ManualClock;

namespace {

struct Fixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Pointer pointer{clock};
    std::optional<QPointF> owner = QPointF(0, 300);

    Fixture() {
        pointer.cursor = [this] { return owner; };
    }
    void pass(Duration by) {
        clock->advance(by);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (pointer.view())
            pointer.view()->tick();
    }
    // Steps the clock 8 ms at a time until the glide ends; records where the pointer was.
    bool finish(QCoro::Task<bool>& task, std::vector<QPointF>* trail = nullptr) {
        for (int i = 0; i < 500 && !task.isReady(); ++i) {
            pass(8ms);
            if (trail && pointer.view())
                trail->push_back(QPointF(pointer.view()->pos()) + QPointF(70, 70));
        }
        EXPECT_TRUE(task.isReady());
        return tuvela::test::run(std::move(task));
    }
};

} // namespace

TEST(Glide, DurationAndBowFollowTheDistance) {
    struct Case {
        double distance;
        double duration;
        double bow;
    };
    for (const Case& c : {Case{2, 0, 0.14}, Case{300, 0.215, 21}, Case{1000, 0.39, 46}, Case{5000, 0.4, 46}}) {
        const Glide glide{{100, 100}, {100 + c.distance, 100}};
        EXPECT_NEAR(glide.duration(), c.duration, 1e-12) << c.distance;
        EXPECT_NEAR(glide.bow(), c.bow, 1e-12) << c.distance;
        EXPECT_EQ(glide.at(glide.duration()), glide.target);
        if (glide.duration() > 0) {
            EXPECT_EQ(glide.at(0), glide.start);
        }
    }
    // Halfway the eased progress is one half and the bow at its largest.
    const Glide right{{100, 500}, {400, 500}};
    EXPECT_NEAR(right.at(0.215 / 2).x(), 250, 1e-9);
    EXPECT_NEAR(right.at(0.215 / 2).y(), 500 - 21, 1e-9) << "a rightward glide bows upwards";
    const Glide down{{100, 100}, {100, 400}};
    EXPECT_NEAR(down.at(0.215 / 2).x(), 100 + 21, 1e-9) << "a downward glide bows to the right";
    // Eased: slow at the start, a quarter of the way in time is 15.625 % of the way.
    EXPECT_NEAR(right.at(0.215 / 4).x(), 100 + 300 * 0.15625, 1e-9);
}

TEST(Glide, PanelIsCentredOnTheTip) {
    EXPECT_EQ(panelCorner({500, 300}), QPoint(430, 230));
    EXPECT_EQ(panelCorner({0, 0}), QPoint(-70, -70));
}

TEST(Pointer, GlidesFromTheCursorToTheTarget) {
    Fixture f;
    EXPECT_EQ(f.pointer.place(), std::nullopt);
    auto task = f.pointer.go({300, 300});
    PointerView* view = f.pointer.view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(OwnWindows::contains(view->winId()));
    EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(f.pointer.place(), QPointF(0, 300));
    std::vector<QPointF> trail;
    EXPECT_TRUE(f.finish(task, &trail));
    EXPECT_EQ(f.pointer.place(), QPointF(300, 300));
    // 0.215 s in 8 ms steps, bowed upwards on the way.
    EXPECT_NEAR(double(trail.size()), 0.215 / 0.008, 2);
    const double highest = std::min_element(trail.begin(), trail.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); })->y();
    EXPECT_NEAR(highest, 300 - 21, 1.5);

    // A glide of 2 points jumps there at once.
    auto jump = f.pointer.go({302, 300});
    EXPECT_TRUE(jump.isReady());
    EXPECT_TRUE(tuvela::test::run(std::move(jump)));
    EXPECT_EQ(f.pointer.place(), QPointF(302, 300));
}

TEST(Pointer, NewerGlideOvertakesFromWhereTheFirstWas) {
    Fixture f;
    auto first = f.pointer.go({1000, 300});
    for (int i = 0; i < 10; ++i)
        f.pass(8ms);
    const QPointF reached = *f.pointer.place();
    EXPECT_GT(reached.x(), 0);
    EXPECT_LT(reached.x(), 1000);
    auto second = f.pointer.go({500, 800});
    EXPECT_EQ(f.pointer.place(), reached) << "the second starts where the first was";
    EXPECT_FALSE(f.finish(first));
    EXPECT_TRUE(f.finish(second));
    EXPECT_EQ(f.pointer.place(), QPointF(500, 800));
    EXPECT_EQ(f.pointer.way(), 2u);

    // A cancelled glide stops early and answers false.
    Cancel cancel;
    auto third = f.pointer.go({100, 100}, cancel);
    f.pass(8ms);
    cancel.cancel();
    EXPECT_FALSE(f.finish(third));
}

TEST(Pointer, FadesTwoAndAHalfSecondsAfterItsLastMove) {
    Fixture f;
    auto task = f.pointer.go({300, 300});
    ASSERT_TRUE(f.finish(task));
    PointerView* view = f.pointer.view();
    f.pass(2400ms);
    EXPECT_EQ(view->alpha(), 1);
    f.pass(100ms);
    f.pass(150ms);
    EXPECT_NEAR(view->alpha(), 0.5, 0.01);
    EXPECT_TRUE(f.pointer.place().has_value());
    // A glide during the fade: back to full, from where the pointer is.
    f.owner = QPointF(900, 900);
    auto again = f.pointer.go({600, 300});
    EXPECT_EQ(view->alpha(), 1);
    EXPECT_EQ(f.pointer.place(), QPointF(300, 300));
    ASSERT_TRUE(f.finish(again));
    f.pass(2500ms);
    f.pass(300ms);
    EXPECT_EQ(f.pointer.place(), std::nullopt);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return !view->ticking(); })) << "nothing runs when idle";

    // An action restarts the wait.
    auto third = f.pointer.go({610, 300});
    ASSERT_TRUE(f.finish(third));
    f.pass(2000ms);
    f.pointer.show(PointerAct::click());
    f.pass(2000ms);
    EXPECT_TRUE(f.pointer.place().has_value());
    f.pass(500ms);
    f.pass(300ms);
    EXPECT_EQ(f.pointer.place(), std::nullopt);
}

TEST(Pointer, HideDuringAGlideLetsItFinishUnseen) {
    Fixture f;
    auto task = f.pointer.go({800, 300});
    f.pass(8ms);
    f.pointer.hide();
    EXPECT_EQ(f.pointer.place(), std::nullopt);
    EXPECT_TRUE(f.finish(task));
    EXPECT_FALSE(f.pointer.view()->isVisible());
    // The next glide starts from the cursor, not from the hidden pointer.
    f.owner = QPointF(50, 60);
    auto next = f.pointer.go({400, 400});
    EXPECT_EQ(f.pointer.place(), QPointF(50, 60));
    EXPECT_TRUE(f.finish(next));
    // No cursor to read: a jump.
    f.pointer.hide();
    f.owner.reset();
    auto jump = f.pointer.go({10, 10});
    EXPECT_EQ(f.pointer.place(), QPointF(10, 10));
    EXPECT_TRUE(f.finish(jump));
}

TEST(Pointer, ActionsPlayTheirEffects) {
    using Kind = PointerView::Effect::Kind;
    struct Case {
        PointerAct act;
        std::vector<std::pair<Kind, double>> effects; // kind and delay
    };
    const Case cases[] = {
        {PointerAct::click(), {{Kind::press, 0}, {Kind::ring, 0}}},
        {PointerAct::doubleClick(), {{Kind::press, 0}, {Kind::press, 0.16}, {Kind::ring, 0}, {Kind::ring, 0.16}}},
        {PointerAct::right(), {{Kind::press, 0}, {Kind::halfRing, 0}}},
        {PointerAct::scroll(QStringLiteral("up")), {{Kind::chevron, 0}, {Kind::chevron, 0.09}, {Kind::chevron, 0.18}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto task = f.pointer.go({300, 300});
        ASSERT_TRUE(f.finish(task));
        PointerView* view = f.pointer.view();
        const double now = view->now();
        f.pointer.show(c.act);
        ASSERT_EQ(view->effects().size(), c.effects.size());
        for (std::size_t i = 0; i < c.effects.size(); ++i) {
            EXPECT_EQ(view->effects()[i].kind, c.effects[i].first);
            EXPECT_NEAR(view->effects()[i].begin - now, c.effects[i].second, 1e-9);
        }
        EXPECT_TRUE(view->ticking());
        // Gone 0.1 s after they end; then nothing runs.
        f.pass(900ms);
        EXPECT_TRUE(view->effects().empty());
        EXPECT_TRUE(tuvela::test::spinUntil([&] { return !view->ticking(); }));
    }
    // Scrolling up: chevrons above the tip, 22, 34 and 46 points away.
    const double up = PointerView::angleOf(QStringLiteral("up"));
    EXPECT_NEAR(PointerView::chevronOffset(up, 0).y(), -22, 1e-9);
    EXPECT_NEAR(PointerView::chevronOffset(up, 2).y(), -46, 1e-9);
    EXPECT_NEAR(PointerView::chevronOffset(up, 1).x(), 0, 1e-9);
    EXPECT_NEAR(PointerView::chevronOffset(PointerView::angleOf(QStringLiteral("down")), 1).y(), 34, 1e-9);
    EXPECT_NEAR(PointerView::chevronOffset(PointerView::angleOf(QStringLiteral("left")), 0).x(), -22, 1e-9);
    EXPECT_NEAR(PointerView::chevronOffset(PointerView::angleOf(QStringLiteral("sideways")), 0).y(), 22, 1e-9);
}

TEST(Pointer, Pictures) {
    struct Case {
        const char* name;
        std::optional<PointerAct> act;
        Duration after;
        QPoint probe; // a point only the action's effect covers, above the tip
    };
    const Case cases[] = {
        {"pointer", std::nullopt, 0ms, {64, 62}},
        {"pointer-click", PointerAct::click(), 150ms, {64, 62}},
        {"pointer-right", PointerAct::right(), 150ms, {76, 62}},
        {"pointer-scroll-down", PointerAct::scroll(QStringLiteral("down")), 250ms, {64, 62}},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto task = f.pointer.go({300, 300});
        ASSERT_TRUE(f.finish(task));
        f.pointer.view()->solid = false; // as a compositor shows it
        if (c.act)
            f.pointer.show(*c.act);
        f.pass(c.after);
        const QImage picture = f.pointer.view()->picture();
        EXPECT_GT(qAlpha(picture.pixel(75, 80)), 200) << c.name << ": the arrow's body lies below right of the tip";
        EXPECT_EQ(qAlpha(picture.pixel(c.probe)) > 0, c.act.has_value() && c.act->kind != PointerAct::Kind::scroll)
            << c.name;
        EXPECT_TRUE(tuvela::test::overBackdrop(picture).scaled(280, 280).save(tuvela::test::picturePath(QString::fromUtf8(c.name))));
    }
}
