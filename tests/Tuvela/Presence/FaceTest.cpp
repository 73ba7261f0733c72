/*
 * Drives a Face with hand-made mouse events over a fake panel system and a manual clock, and
 * checks where it settles, what it toggles and what it saves. Mouse tests go through the fixture,
 * which turns a gesture into press, move and release events; the callbacks it gives the face then
 * count menus, toggles and moves and collect saved places. Other tests read the input and visible
 * shapes recorded by the fake panels, the view's frame timer, and the JSON that FaceMemory keeps
 * in Defaults.
 */
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/fake/FakePanelSystem.h"

#include "Tuvela/Core/Defaults.h"

#include "support/ManualClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tuvela;
using Phase = Orb::Phase;

namespace {

// The offscreen platform's one screen, in Qt's screen points.
QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

// The face's callbacks capture this, so the members they touch are declared before the face and
// outlive it. The fixture can be neither copied nor moved, which keeps that pointer valid.
struct Fixture {
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    // Read when the face loads its place. Saving appends to saves and leaves this untouched, so a
    // test sees both what was remembered and what was written.
    std::optional<QPoint> saved;
    QList<QPoint> saves;
    int menus = 0, ons = 0, offs = 0, moves = 0;
    // A QPointer turns null when its menu is deleted elsewhere, so the destructor's delete is then
    // a harmless delete of null.
    QList<QPointer<QMenu>> opened;
    std::unique_ptr<Face> face;

    explicit Fixture(std::optional<QPoint> remembered = std::nullopt) : saved(remembered) {
        FaceMemory memory{[this] { return saved; }, [this](QPoint at) { saves.append(at); }};
        face = std::make_unique<Face>(
            [this] {
                ++menus;
                auto* menu = new QMenu;
                menu->addAction(QStringLiteral("Вийти"));
                opened.append(menu);
                return menu;
            },
            panels, memory, clock);
        // The callbacks are set only after construction, so a settle inside the constructor
        // reaches saves but not moves.
        face->turnOn = [this] { ++ons; };
        face->turnOff = [this] { ++offs; };
        face->onMove = [this] { ++moves; };
        face->orderFront();
    }
    ~Fixture() {
        for (auto& menu : opened)
            delete menu.data();
    }

    void mouse(QEvent::Type type, QPointF global, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Worked out anew for each event, because a drag moves the face under the pointer. With
        // the face at (300, 300), a global (330, 330) is (30, 30) locally.
        const QPointF local = global - QPointF(face->frame().topLeft());
        // Qt's convention: a move names no button of its own but reports the held one, and a
        // release reports the button as no longer held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
        // Straight to the widget: the application would round the positions to whole points.
        static_cast<QObject*>(face->area())->event(&event);
    }
    // A press at the face's middle, moves by each step, and the release at the last.
    void gesture(std::initializer_list<QPointF> steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // QRectF gives the true middle, (330, 330) for a face at (300, 300); the integer
        // QRect::center() would give (329, 329).
        const QPointF start = QRectF(face->frame()).center();
        mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, modifiers);
        QPointF last = start;
        // Each step is an offset from the press, not from the step before, so the last one alone
        // is the whole displacement. With no steps this is a plain click.
        for (QPointF step : steps) {
            last = start + step;
            mouse(QEvent::MouseMove, last, Qt::LeftButton, modifiers);
        }
        mouse(QEvent::MouseButtonRelease, last, Qt::LeftButton, modifiers);
    }
};

} // namespace

TEST(Face, FirstLaunchSitsTwentyPointsInFromTheBottomRightAndIsRemembered) {
    Fixture f;
    // QRect::right() is left + width - 1, hence the + 1. On an 800 x 600 screen the face starts at
    // (720, 520), and its 60 points end 20 short of both edges.
    EXPECT_EQ(f.face->frame(), QRect(screen().right() + 1 - 80, screen().bottom() + 1 - 80, 60, 60));
    ASSERT_FALSE(f.saves.isEmpty());
    EXPECT_EQ(f.saves.last(), f.face->frame().topLeft());
    EXPECT_EQ(f.moves, 0) << "the first settle happens before anyone listens";
}

// At a width of 800 the half-off place, x = 760, is pulled back to 740. A place on no screen is
// not pulled to the nearest edge but replaced by the first-launch corner.
TEST(Face, ARememberedPlaceIsRestoredAndKeptOnAScreen) {
    struct Case {
        const char* what;
        QPoint saved;
        QPoint place;
    } cases[] = {
        {"on the screen", {100, 120}, {100, 120}},
        {"half off the right", {screen().width() - 40, 120}, {screen().width() - 60, 120}},
        {"on a screen that is gone", {5000, 5000}, {screen().width() - 80, screen().height() - 80}},
    };
    for (const Case& c : cases) {
        Fixture f(c.saved);
        EXPECT_EQ(f.face->frame().topLeft(), c.place) << c.what;
        EXPECT_EQ(f.saves.last(), c.place) << c.what;
    }
}

TEST(Face, AClickTogglesListeningAndADragOfFourPointsMovesInstead) {
    Fixture f(QPoint(300, 300));
    f.gesture({{2, 1}, {3.9, 0}});
    EXPECT_EQ(f.ons, 1) << "3.9 points is still a click";
    // Set by hand, since the fixture's turnOn only counts and does not change the phase.
    f.face->setLook({Phase::listening});
    f.gesture({});
    EXPECT_EQ(f.offs, 1) << "a click in any other phase turns it off";
    EXPECT_EQ(f.face->frame().topLeft(), QPoint(300, 300));

    // A drag: the petals fold once, the face follows the pointer, the release settles it.
    Petals petals(*f.face, 0.2, [](Petal) {}, f.clock);
    int folds = 0;
    // Copied after the petals are made and called from the wrapper, so counting does not replace
    // the handler already in place.
    auto drag = f.face->area()->onDrag;
    f.face->area()->onDrag = [&] {
        ++folds;
        drag();
    };
    const int moves = f.moves;
    // The first step is exactly 4 points, where a drag begins. The last one puts the face at (300
    // + 40, 300 - 30).
    f.gesture({{4, 0}, {20, 10}, {40, -30}});
    EXPECT_EQ(folds, 1);
    EXPECT_EQ(f.face->frame().topLeft(), QPoint(340, 270));
    EXPECT_EQ(f.ons + f.offs, 2) << "a drag never toggles";
    EXPECT_EQ(f.moves, moves + 1) << "settled once, at the release";
    EXPECT_EQ(f.saves.last(), QPoint(340, 270));
}

// At a width of 800 the first face is dragged from x = 700 to 760 and settles at 740. The second
// would end at (-30, -20) and is held at 0 on both axes.
TEST(Face, ADragHalfOffTheScreenSettlesWithItsEdgeOnTheScreensEdge) {
    Fixture f(QPoint(screen().width() - 100, 200));
    f.gesture({{10, 0}, {60, 0}});
    EXPECT_EQ(f.face->frame().topLeft(), QPoint(screen().width() - 60, 200));
    Fixture g(QPoint(200, 200));
    g.gesture({{-10, -10}, {-230, -220}});
    EXPECT_EQ(g.face->frame().topLeft(), QPoint(0, 0));
}

TEST(Face, ControlClickAndRightClickOpenTheMenuAndNeverToggle) {
    Fixture f(QPoint(300, 300));
    f.gesture({}, Qt::ControlModifier);
    EXPECT_EQ(f.menus, 1);
    EXPECT_EQ(f.ons + f.offs, 0);
    EXPECT_EQ(f.moves, 1) << "the release of a control-click counts as a move";
    const QPointF middle = QRectF(f.face->frame()).center();
    f.mouse(QEvent::MouseButtonPress, middle, Qt::RightButton);
    f.mouse(QEvent::MouseButtonRelease, middle, Qt::RightButton);
    EXPECT_EQ(f.menus, 2);
    EXPECT_EQ(f.ons + f.offs, 0);
    // Stops the test if the menu is already gone, as the next line dereferences it.
    ASSERT_TRUE(f.opened.last());
    EXPECT_TRUE(f.opened.last()->isVisible());
    EXPECT_EQ(f.face->area()->toolTip(), QStringLiteral("Тувела"));
}

TEST(Face, AnEmptyMenuShowsNothing) {
    Fixture f(QPoint(300, 300));
    QPointer<QMenu> empty;
    // The assignment notes the menu in empty before the face receives the raw pointer, so its
    // deletion can be seen from outside.
    f.face->area()->menuMaker = [&] { return (empty = new QMenu).data(); };
    const QPointF middle = QRectF(f.face->frame()).center();
    f.mouse(QEvent::MouseButtonPress, middle, Qt::RightButton);
    f.mouse(QEvent::MouseButtonRelease, middle, Qt::RightButton);
    EXPECT_TRUE(empty.isNull()) << "made, not shown, and gone";
    EXPECT_EQ(f.ons + f.offs, 0);
}

TEST(Face, ChildrenMoveWithTheFaceAndGoWithIt) {
    Fixture f(QPoint(300, 300));
    QWidget child(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    child.setGeometry(200, 310, 90, 40);
    // Shown first, so that its being hidden at the end can only come from the face's orderOut.
    f.panels->orderFront(&child, f.face->panel());
    f.face->addChild(&child);
    f.gesture({{5, 5}, {25, -15}});
    EXPECT_EQ(child.pos(), QPoint(225, 295));
    f.face->removeChild(&child);
    f.gesture({{10, 0}});
    EXPECT_EQ(child.pos(), QPoint(225, 295)) << "detached";
    // Attached again, because orderOut is expected to hide only what is attached at that time.
    f.face->addChild(&child);
    f.face->orderOut();
    EXPECT_FALSE(child.isVisible());
    EXPECT_FALSE(f.face->isVisible());
}

TEST(Face, ClicksLandOnTheOrbOnlyNotOnItsShadow) {
    for (bool composited : {true, false}) {
        Fixture f(QPoint(300, 300));
        f.panels->compositor = composited;
        // The fixture has already ordered the face front once, before the compositor flag was set,
        // so it is done again under the new setting.
        f.face->orderFront();
        f.face->setLook({Phase::listening, 0, {}, {}, false});
        const FakePanelSystem::Shape shape = f.panels->shapes.value(f.face->panel());
        EXPECT_TRUE(shape.input.contains(QPoint(30, 30))) << composited;
        EXPECT_TRUE(shape.input.contains(QPoint(7, 30))) << composited << ": the ring's edge";
        EXPECT_FALSE(shape.input.contains(QPoint(30, 57))) << composited << ": the shadow below";
        EXPECT_FALSE(shape.input.contains(QPoint(2, 2))) << composited << ": the corner";
        // The panel shows its ink: with a compositor the shadow too, without one the orb alone.
        EXPECT_EQ(shape.visible.contains(QPoint(30, 56)), composited) << composited;
        EXPECT_FALSE(shape.visible.contains(QPoint(1, 1))) << composited;
        // Nothing of the input region may lie outside the visible one. An empty input region would
        // pass too, which the contains checks above rule out.
        EXPECT_TRUE(shape.input.subtracted(shape.visible).isEmpty()) << "clicks only where something shows";
    }
}

TEST(Face, AFaceOrderedOutDrawsNoFramesUntilItIsBack) {
    Fixture f;
    f.face->setLook({Phase::thinking});
    EXPECT_TRUE(f.face->view()->ticking()) << "the arc and the dots turn";
    f.face->orderOut();
    f.clock->advance(std::chrono::milliseconds(100));
    // A tick that comes after the face is hidden must leave the timer stopped, although thinking
    // is a phase that moves.
    f.face->view()->tick();
    EXPECT_FALSE(f.face->view()->ticking()) << "nobody sees them";
    f.face->orderFront();
    EXPECT_TRUE(f.face->view()->ticking()) << "they turn again once it shows";
    f.face->setLook({Phase::listening});
    EXPECT_FALSE(f.face->view()->ticking());
}

TEST(Face, ItsPlaceIsKeptInTheDefaults) {
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    FaceMemory memory = FaceMemory::in(defaults);
    EXPECT_EQ(memory.load(), std::nullopt) << "first launch";
    memory.save(QPoint(123, -45));
    EXPECT_EQ(defaults.value(QStringLiteral("face")), QByteArray(R"({"x":123,"y":-45})"));
    // A second Defaults reads the same file, so the value must be written by the time save
    // returns.
    EXPECT_EQ(Defaults(defaults.file()).value(QStringLiteral("face")), QByteArray(R"({"x":123,"y":-45})")) << "on disk";
    EXPECT_EQ(memory.load(), QPoint(123, -45));
    // A string, a missing y, a number given as text, a fraction and a number beyond int's range
    // all count as nothing remembered, as on a first launch.
    for (const char* junk : {R"("left")", R"({"x":1})", R"({"x":"1","y":2})", R"({"x":1.5,"y":2})", R"({"x":1e12,"y":2})"}) {
        defaults.setValue(QStringLiteral("face"), junk);
        EXPECT_EQ(memory.load(), std::nullopt) << junk;
    }
    // A face made on it starts there and remembers where it settles.
    memory.save(QPoint(200, 150));
    Face face([] { return new QMenu; }, std::make_shared<FakePanelSystem>(), memory);
    EXPECT_EQ(face.frame().topLeft(), QPoint(200, 150));
}
