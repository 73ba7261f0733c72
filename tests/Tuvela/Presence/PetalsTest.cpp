/*
 * Runs the petals through coming out, folding, being pressed and being drawn, with a fake panel
 * system in place of the real pointer and windows, and a clock that moves only when told to. A
 * test places the pointer, reports entering or leaving by hand, lets time pass, then reads the
 * petals' state and their view. Position and enter/exit reports are separate inputs, so the
 * position is set before the report that depends on it. Most waits stop just short of a limit and
 * then step just past it, which pins the delay from both sides.
 */
#include "Tuvela/Presence/Assets.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/PanelSystem.h"
#include "Tuvela/Presence/fake/FakePanelSystem.h"

#include "Pictures.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

using namespace tuvela;
using namespace std::chrono_literals;

namespace {

// Member order matters: the face needs the panels and the clock, and the petals hold on to the
// face and write into both lists, so they are built last and destroyed first. The press handler
// captures `this`, so a Fixture must stay where it was built.
struct Fixture {
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    Face face;
    QList<Petal> pressed;
    QList<bool> outWhenPressed;
    Petals petals;

    explicit Fixture(QPoint place = QPoint(400, 300))
        : face([] { return new QMenu; }, panels, FaceMemory{[place] { return std::optional(place); }, [](QPoint) {}},
               clock),
          petals(face, 0.2,
                 [this](Petal petal) {
                     pressed.append(petal);
                     // Noted inside the handler, since afterwards a test could no longer tell
                     // whether the fold came before or after the call.
                     outWhenPressed.append(petals.state().isOut);
                 },
                 clock) {
        face.orderFront();
    }
    PetalsView* view() const { return petals.panel(); }
    bool out() const { return petals.state().isOut; }
    bool shown() const { return view()->isVisible(); }
    // Changes only what the fake reports; entered() or exited() must be called separately.
    void pointAt(QPoint at) { panels->mouse.at = at; }
    void pointAtFace() { pointAt(face.frame().center()); }
    void pass(Duration by) {
        // In small steps, as time passes: each woken task may start the next wait.
        const Duration step = 10ms;
        for (Duration done{}; done < by; done += step) {
            // The last step is cut to what remains, so the total is exact: 25 ms goes as 10, 10
            // and 5.
            clock->advance(std::min(step, by - done));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // Waits 10 ms beyond the 0.2 s delay given to the petals, so on return they have only just
    // started out.
    void rest() {
        pointAtFace();
        petals.entered();
        pass(210ms);
    }
};

} // namespace

TEST(Petals, RestingOnTheFaceBringsThemOutAndTheFaceSqueezes) {
    Fixture f;
    f.pointAtFace();
    f.petals.entered();
    f.pass(190ms);
    EXPECT_FALSE(f.shown());
    f.pass(20ms);
    EXPECT_TRUE(f.out());
    EXPECT_TRUE(f.shown());
    EXPECT_TRUE(f.face.hasChild(f.view()));
    EXPECT_TRUE(f.panels->below(f.view(), f.face.panel())) << "below the face";
    // QRect::center() rounds down for even sizes: a 60-point face at x 400 gives 429, not 430.
    // Adding 1 makes the left edge 429 - 88 + 1 = 342, so the 176-point panel is centred on 430.
    EXPECT_EQ(f.view()->geometry(), QRect(f.face.frame().center() - QPoint(88, 88) + QPoint(1, 1), QSize(176, 176)))
        << "centred on the face";
    // The squeeze: 0.9 after 0.1 s, then back.
    f.pass(100ms);
    EXPECT_NEAR(f.face.view()->scale(), 0.9, 0.02);
    f.pass(1s);
    EXPECT_DOUBLE_EQ(f.face.view()->scale(), 1);
    f.view()->tick();
    // All but the stop petal, since nothing is being worked on.
    EXPECT_TRUE(f.view()->shown(Petal::settings));
    EXPECT_TRUE(f.view()->shown(Petal::write));
    EXPECT_FALSE(f.view()->shown(Petal::stop));
    EXPECT_FALSE(f.view()->ticking()) << "at rest, no frames";
}

TEST(Petals, LeavingTheFaceTooSoonShowsNothing) {
    Fixture f;
    f.pointAtFace();
    f.petals.entered();
    f.pass(100ms);
    f.pointAt(QPoint(10, 10));
    f.petals.exited();
    f.pass(1s);
    EXPECT_FALSE(f.shown());
    EXPECT_FALSE(f.out());
    // Nor while a mouse button is held (another window dragged over the face).
    f.panels->mouse.pressed = true;
    // The button stays held through the whole wait, which would otherwise be long enough to bring
    // them out.
    f.rest();
    EXPECT_FALSE(f.shown());
}

TEST(Petals, LeavingFoldsThemAndThePanelGoesLaterUnlessThePointerComesBack) {
    Fixture f;
    f.rest();
    ASSERT_TRUE(f.out());
    // Onto a petal: they stay.
    f.pointAt(f.view()->geometry().topLeft() + f.view()->centre(Petal::wish).toPoint());
    f.petals.exited();
    f.petals.entered();
    f.pass(1s);
    EXPECT_TRUE(f.out());
    // Into the panel's empty corner, where clicks pass through: still out while it rests there.
    f.pointAt(f.view()->geometry().topLeft() + QPoint(170, 170));
    f.petals.exited();
    f.pass(2s);
    EXPECT_TRUE(f.out());
    // Out of the panel: folded 0.3 s later.
    f.pointAt(QPoint(10, 10));
    // No exited() is reported here: the pointer's position alone has to start the fold. The extra
    // 60 ms leaves time for the move to be noticed, so the fold is expected between 340 and 380 ms
    // after it.
    f.pass(60ms + 280ms);
    EXPECT_TRUE(f.out());
    f.pass(40ms);
    EXPECT_FALSE(f.out());
    EXPECT_TRUE(f.shown()) << "folding";
    // Back on the face within 350 ms: out again, the panel never went.
    f.pass(200ms);
    f.rest();
    EXPECT_TRUE(f.out());
    // Longer than the 350 ms removal wait, so a removal left over from the earlier fold would show
    // here as a hidden panel.
    f.pass(1s);
    EXPECT_TRUE(f.shown());
    // Leaving the face straight out of the panel.
    f.pointAt(QPoint(10, 10));
    f.petals.exited();
    f.pass(310ms);
    EXPECT_FALSE(f.out());
    // The fold is due at 300 ms and the removal at 650: 310 + 330 = 640 is just before it, and 20
    // more is just after.
    f.pass(330ms);
    EXPECT_TRUE(f.shown());
    f.pass(20ms);
    EXPECT_FALSE(f.shown()) << "ordered out 350 ms after folding";
    EXPECT_FALSE(f.face.hasChild(f.view()));
}

TEST(Petals, ShowThenHideInOneTurnLeavesThemIn) {
    Fixture f;
    f.pointAtFace();
    f.petals.show();
    f.petals.hide();
    f.pass(1s);
    EXPECT_FALSE(f.out());
    EXPECT_FALSE(f.shown());
}

TEST(Petals, ADragOfTheFaceFoldsThemAtOnce) {
    Fixture f;
    f.rest();
    ASSERT_TRUE(f.out());
    // No time passes before the check, so the fold has to happen within this call.
    f.face.area()->onDrag();
    EXPECT_FALSE(f.out());
}

TEST(Petals, TheStopPetalComesAndGoesWithTheWork) {
    Fixture f;
    f.rest();
    f.pass(1s);
    EXPECT_EQ(f.view()->progress(Petal::stop), 0);
    f.petals.setWorking(true);
    EXPECT_TRUE(f.view()->shown(Petal::stop));
    // Petals start 0.07 s apart, and stop is at index 3, hence 3 x 0.07 = 0.21 s. It already
    // counts as shown while its progress is still 0.
    f.pass(200ms);
    EXPECT_EQ(f.view()->progress(Petal::stop), 0) << "it waits its 0.21 s";
    f.pass(1s);
    EXPECT_DOUBLE_EQ(f.view()->progress(Petal::stop), 1);
    EXPECT_EQ(f.view()->button(Petal::stop)->toolTip(), QStringLiteral("Зупинити"));
    f.petals.setWorking(false);
    f.pass(1s);
    EXPECT_EQ(f.view()->progress(Petal::stop), 0);
    EXPECT_FALSE(f.view()->button(Petal::stop)->isVisible()) << "no button where no petal is";
}

TEST(Petals, APressFoldsThemAndThenActs) {
    Fixture f;
    f.rest();
    f.pass(1s);
    f.view()->button(Petal::write)->click();
    EXPECT_EQ(f.pressed, QList<Petal>{Petal::write});
    EXPECT_EQ(f.outWhenPressed, QList<bool>{false}) << "folded before the handler ran";
    EXPECT_EQ(Petals::petal(3), Petal::stop);
    EXPECT_EQ(Petals::petal(4), std::nullopt);
    EXPECT_EQ(Petals::petal(-1), std::nullopt);
}

TEST(Petals, TheyComeOutOnSpringsAndGoInOnAnEaseIn) {
    Fixture f;
    f.rest(); // out since 10 ms ago, at most
    // The moment they came out, in the view's seconds; rest() ran 0.01 s past it.
    const double t0 = f.view()->now() - 0.01;
    // `at` counts from t0, not from the previous sample, and the clock is only moved forward, so
    // samples must be taken in rising order; repeating a time moves it by nothing.
    auto sample = [&](Petal p, double at) {
        f.clock->advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(t0 + at - f.view()->now())));
        return f.view()->progress(p);
    };
    EXPECT_EQ(sample(Petal::write, 0.13), 0) << "the third starts 0.14 s after the first";
    EXPECT_GT(sample(Petal::settings, 0.13), 0.5);
    double most = 0;
    for (double at = 0.14; at < 0.5; at += 0.01)
        most = std::max(most, sample(Petal::settings, at));
    EXPECT_GT(most, 1.05) << "the spring passes its place and comes back";
    EXPECT_NEAR(sample(Petal::settings, 1.5), 1, 1e-3);
    // Scale and offset follow the progress: 52 points from the centre when out.
    const QPointF c = f.view()->centre(Petal::settings) - QPointF(88, 88);
    EXPECT_NEAR(std::hypot(c.x(), c.y()), 52, 0.1);
    EXPECT_NEAR(f.view()->scale(Petal::settings), 1, 1e-3);
    // Going in: the stop-side petal first, each 0.03 s apart, over 0.15 s.
    f.petals.hide();
    const double t1 = f.view()->now();
    auto after = [&](Petal p, double at) {
        f.clock->advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(t1 + at - f.view()->now())));
        return f.view()->progress(p);
    };
    EXPECT_GT(after(Petal::write, 0.02), 0.99) << "write waits 0.03 s";
    EXPECT_GT(after(Petal::settings, 0.09), 0.99) << "settings waits 0.09 s";
    // Halfway through its fold: (0.105 - 0.03) / 0.15 = 0.5 of the time. Settings ends at 0.09 +
    // 0.15 = 0.24 s, so it is fully in at 0.25.
    EXPECT_LT(after(Petal::write, 0.105), 0.75);
    EXPECT_GT(after(Petal::write, 0.105), 0.35) << "an ease-in is slow at first";
    EXPECT_EQ(after(Petal::settings, 0.25), 0);
}

TEST(Petals, NearAnEdgeTheyFanTheOtherWay) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The distances are from the face's centre: a left edge at 50 puts it at 80. Only the left and
    // top edges turn the fan, so the bottom-right corner keeps the same side as the open.
    struct Case {
        const char* what;
        QPoint face;
        Placement::Side side;
    } cases[] = {
        {"in the open", {400, 300}, {-1, -1}},
        {"80 from the left edge", {50, 300}, {1, -1}},
        {"80 below the top", {400, 50}, {-1, 1}},
        {"top-left corner", {20, 20}, {1, 1}},
        {"bottom-right corner", {screen.width() - 80, screen.height() - 80}, {-1, -1}},
    };
    for (const Case& c : cases) {
        Fixture f(c.face);
        f.rest();
        f.pass(1s);
        EXPECT_EQ(f.petals.state().side, c.side) << c.what;
        const QPointF settings = f.view()->centre(Petal::settings) - QPointF(88, 88);
        // Settings leans slightly against the horizontal side: side {-1, -1} puts it at (14.3,
        // -50), and {1, 1} at (-14.3, 50).
        EXPECT_NEAR(settings.x(), -c.side.x * 14.3, 0.1) << c.what;
        EXPECT_NEAR(settings.y(), c.side.y * 50.0, 0.1) << c.what;
    }
}

TEST(Petals, PicturesOutAndOnTheirWay) {
    struct Scene {
        const char* name;
        QPoint face;
        bool working;
        std::optional<Petal> hover;
        Duration after;
    } scenes[] = {
        {"out", {400, 300}, true, Petal::write, 2s},
        {"out-no-work", {400, 300}, false, {}, 2s},
        {"out-mirrored", {30, 30}, true, Petal::settings, 2s},
        {"coming-out", {400, 300}, true, {}, 120ms},
    };
    for (bool composited : {true, false}) {
        for (const Scene& s : scenes) {
            Fixture f(s.face);
            f.panels->compositor = composited;
            // The constructor already ordered the face front under the fake's earlier setting, so
            // it is done again after the switch.
            f.face.orderFront();
            f.petals.setWorking(s.working);
            f.face.setLook({Orb::Phase::acting, 0, Orb::Doing::writing});
            f.rest();
            // `after` counts from the opening, and rest() has used 10 ms of it. At 120 ms only the
            // first two petals have started, at 0 and 0.07 s.
            f.pass(s.after - 10ms);
            // Set directly, because the fake pointer is still resting on the face.
            f.view()->under = s.hover;
            f.view()->tick();
            QImage picture(176 * 3, 176 * 3, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(3);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            QImage petals = f.view()->picture(3);
            if (!composited)
                petals = solid(petals).image;
            painter.drawImage(QRectF(0, 0, 176, 176), petals);
            const QImage face = FaceDrawing::make(f.face.look(), f.face.view()->now(), f.face.view()->ring(),
                                                  f.face.view()->scale(), composited, Assets::face(), 3)
                                    .picture;
            // Centred, (176 - 60) / 2 = 58, and drawn after the petals because the face's panel
            // lies above theirs.
            painter.drawImage(QRectF(58, 58, 60, 60), face);
            painter.end();
            // The suffix keeps the second round from overwriting the first round's pictures.
            const QString name = QStringLiteral("presence-petals-") + QString::fromUtf8(s.name) +
                                 (composited ? QString() : QStringLiteral("-solid"));
            ASSERT_TRUE(test::onDesk(picture).save(test::picturePath(name)));
        }
    }
}
