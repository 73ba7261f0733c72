// On the test desktop (Xvfb + openbox): the face, the petals and the bubble as real X windows,
// driven by real pointer moves, clicks and keys through XTest.

#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/BubbleViews.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/PanelSystem.h"

#include "../Pictures.h"
#include "MacKit/Platform.h"
#include "support/Tasks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tuvela;
using test::spinUntil;

namespace {

bool onDesktop() {
    return qEnvironmentVariable("TUVELA_DESKTOP") == u"1" && QGuiApplication::platformName() == u"xcb";
}

#define NEEDS_DESKTOP()                                                                                       \
    if (!onDesktop())                                                                                         \
    GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)"

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The window manager's view of a window: its _NET_WM_STATE and _NET_WM_DESKTOP.
QString property(WId window, const char* name) {
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
}

WId activeWindow() {
    const QString line = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const QString id = line.section(QLatin1Char('#'), 1).trimmed().section(QLatin1Char(','), 0, 0);
    return WId(id.toULongLong(nullptr, 16));
}

QImage screenShot() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// A screen shot once `ready` holds for it (the last one taken when it never does).
QImage shotWhen(const std::function<bool(const QImage&)>& ready) {
    QImage shot;
    spinUntil([&] {
        shot = screenShot();
        return ready(shot);
    });
    return shot;
}

// A round trip through the window manager: once it has answered a frame-extents request about a
// window of ours, it has handled every event and request sent before (a click's activation among
// them). Absences are checked after it.
void syncManager() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    Display* d = x11->display();
    static const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", 0);
    XDeleteProperty(d, probe, extents);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", 0);
    event.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), 0, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
    const bool answered = spinUntil([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, probe, extents, 0, 4, 0, XA_CARDINAL, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return count == 4;
    });
    ASSERT_TRUE(answered) << "the window manager answers";
}

// A program below the panels: one plain colour; it counts the presses it gets and can take focus.
class StandIn final : public QWidget {
public:
    int presses = 0;
    QPoint last;
    static inline const QColor colour{40, 90, 160};

    StandIn() {
        setWindowTitle(QStringLiteral("stand-in"));
        setGeometry(500, 300, 800, 500);
        show();
        spinUntil([this] { return windowHandle() && windowHandle()->isExposed(); });
        activateWindow();
        spinUntil([this] { return activeWindow() == winId(); });
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        last = event->globalPosition().toPoint();
    }
};

bool near(QRgb p, const QColor& c, int tolerance = 10) {
    return std::abs(qRed(p) - c.red()) < tolerance && std::abs(qGreen(p) - c.green()) < tolerance &&
           std::abs(qBlue(p) - c.blue()) < tolerance;
}

bool goldish(QRgb p) { return qRed(p) > 170 && qGreen(p) > 110 && qBlue(p) < 110; }

// Gold pixels on a circle of `radius` around `centre`, one sample every 3 degrees.
int goldOnCircle(const QImage& shot, QPointF centre, double radius) {
    int n = 0;
    for (int degree = 0; degree < 360; degree += 3) {
        const double a = degree * M_PI / 180;
        n += goldish(shot.pixel((centre + radius * QPointF(std::cos(a), std::sin(a))).toPoint()));
    }
    return n;
}

int goldIn(const QImage& shot, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += goldish(shot.pixel(x, y));
    return n;
}

// The real pointer, through XTest; each move and button waits until the server has it.
struct Hand {
    std::shared_ptr<EventPoster> events = Platform::linux().events;

    static PointerState pointer() { return PanelSystem::system()->pointer(); }
    void moveTo(QPointF at) {
        events->move(at);
        EXPECT_TRUE(spinUntil([&] { return (QPointF(pointer().at) - at).manhattanLength() <= 1; }));
    }
    // Moves there in small steps, as a hand would.
    void glide(QPointF from, QPointF to, int steps = 12) {
        for (int i = 1; i <= steps; ++i)
            moveTo(from + (to - from) * (double(i) / steps));
    }
    void press(QPointF at) {
        moveTo(at);
        events->button(Button::left, true, at, 1);
        EXPECT_TRUE(spinUntil([] { return pointer().pressed; }));
    }
    void release(QPointF at) {
        events->button(Button::left, false, at, 1);
        EXPECT_TRUE(spinUntil([] { return !pointer().pressed; }));
    }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    // Keys keep their order; whoever types waits for what they do.
    void key(Key key) {
        events->key(key, {}, true);
        events->key(key, {}, false);
    }
};

struct Presence {
    std::shared_ptr<PanelSystem> panels = PanelSystem::system();
    Face face;
    Bubble bubble;
    QList<Petal> pressed;
    Petals petals;
    int ons = 0, offs = 0, settled = 0;

    explicit Presence(QPoint place)
        : face([] { return new QMenu; }, PanelSystem::system(),
               FaceMemory{[place] { return std::optional(place); }, [](QPoint) {}}),
          bubble(face), petals(face, 0.2, [this](Petal petal) { pressed.append(petal); }) {
        face.turnOn = [this] {
            ++ons;
            face.setLook({Orb::Phase::listening});
        };
        face.turnOff = [this] {
            ++offs;
            face.setLook({Orb::Phase::off});
        };
        face.onMove = [this] {
            ++settled;
            if (bubble.isVisible())
                bubble.place(bubble.size());
        };
        face.orderFront();
        EXPECT_TRUE(spinUntil([this] { return exposed(face.panel()); }));
        // Mapped by the manager, with its hints.
        EXPECT_TRUE(spinUntil([this] {
            return property(face.panel()->winId(), "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
        }));
        syncManager();
    }
    static bool exposed(QWidget* panel) { return panel->windowHandle() && panel->windowHandle()->isExposed(); }
    QPointF middle() const { return QRectF(face.frame()).center(); }
};

} // namespace

TEST(PresenceDesktop, TheFaceFloatsOnEveryWorkspaceOutOfTheTaskbarAndNeverTakesTheKeyboard) {
    NEEDS_DESKTOP();
    StandIn program;
    const WId focused = program.winId();
    ASSERT_EQ(activeWindow(), focused);
    Presence p(QPoint(800, 500));
    const QString state = property(p.face.panel()->winId(), "_NET_WM_STATE");
    for (const char* each : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(state.contains(QString::fromLatin1(each))) << each << " in " << state.toStdString();
    // Openbox keeps a window on every workspace through its desktop number alone; a manager that
    // knows the sticky state shows it.
    const QString supported = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")});
    if (supported.contains(QStringLiteral("_NET_WM_STATE_STICKY")))
        EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << state.toStdString();
    EXPECT_TRUE(property(p.face.panel()->winId(), "_NET_WM_DESKTOP").contains(QStringLiteral("4294967295")))
        << "on every workspace";
    EXPECT_EQ(p.face.frame().topLeft(), QPoint(800, 500));
    EXPECT_EQ(p.face.panel()->geometry().topLeft(), QPoint(800, 500)) << "where it was put, no frame";


    // A real click toggles listening, and the program keeps the keyboard.
    Hand hand;
    hand.click(p.middle());
    EXPECT_TRUE(spinUntil([&] { return p.ons == 1; }));
    syncManager();
    EXPECT_EQ(activeWindow(), focused) << "the face never activates";
    EXPECT_EQ(program.presses, 0);
    hand.click(p.middle());
    EXPECT_TRUE(spinUntil([&] { return p.offs == 1; }));
    EXPECT_EQ(activeWindow(), focused);

    // The face on the desktop, over the program, for the eye.
    p.face.setLook({Orb::Phase::hearing, 0.8f, {}, Orb::Ending::done});
    // Drawn once the ring shows all round but where the badge hangs over it.
    const QImage shot = shotWhen([&](const QImage& s) { return goldOnCircle(s, p.middle(), 23) > 80; });
    shot.copy(p.face.frame().adjusted(-60, -60, 60, 60)).scaled(360, 360).save(test::picturePath("presence-desktop-face"));
    EXPECT_GT(goldIn(shot, p.face.frame()), 100) << "the gold ring shows";
    // Without a compositor the shadow is not drawn: the program shows right around the orb.
    EXPECT_TRUE(near(shot.pixel(p.face.frame().topLeft() + QPoint(2, 2)), StandIn::colour));

    // On another workspace the face is still on the screen.
    auto viewable = [](WId window) {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
            .contains(QStringLiteral("IsViewable"));
    };
    auto workspace = [] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")})
            .section(QLatin1Char('='), 1)
            .trimmed();
    };
    {
        // Whatever happens, the desktop goes back to the first workspace for the tests after this one.
        auto back = qScopeGuard([&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")});
            spinUntil([&] { return workspace() == u"0"; });
        });
        run(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("2")});
        ASSERT_TRUE(spinUntil([&] { return workspace() == u"2"; })) << workspace().toStdString();
        syncManager();
        EXPECT_TRUE(viewable(p.face.panel()->winId())) << "the face comes along";
    }
}

TEST(PresenceDesktop, ClicksOutsideTheDrawnShapeReachTheProgramBelow) {
    NEEDS_DESKTOP();
    StandIn program;
    Presence p(QPoint(800, 500));
    Hand hand;
    // The panel's corner, outside the orb: the program gets the click.
    const QPoint corner = p.face.frame().topLeft() + QPoint(3, 3);
    hand.click(corner);
    EXPECT_TRUE(spinUntil([&] { return program.presses == 1; }));
    EXPECT_EQ(program.last, corner);
    EXPECT_EQ(p.ons, 0);
}

TEST(PresenceDesktop, ADragMovesTheFaceWithoutAClick) {
    NEEDS_DESKTOP();
    Presence p(QPoint(800, 500));
    Hand hand;
    const QPointF start = p.middle();
    const int settled = p.settled;
    hand.press(start);
    hand.glide(start, start + QPointF(-120, -80));
    hand.release(start + QPointF(-120, -80));
    EXPECT_TRUE(spinUntil([&] { return p.face.frame().topLeft() == QPoint(680, 420); }))
        << p.face.frame().x() << "," << p.face.frame().y();
    // The release settles the face; a click would have toggled at that same moment.
    EXPECT_TRUE(spinUntil([&] { return p.settled > settled; }));
    EXPECT_EQ(p.ons + p.offs, 0) << "a drag never toggles";
    // What the window system says, not just what we asked for.
    const QRect onScreen(p.face.panel()->windowHandle()->framePosition(), QSize(60, 60));
    EXPECT_EQ(onScreen.topLeft(), QPoint(680, 420));
}

TEST(PresenceDesktop, RestingOnTheFaceBringsThePetalsOutAndAPetalTakesAClick) {
    NEEDS_DESKTOP();
    StandIn program;
    Presence p(QPoint(800, 500));
    p.petals.setWorking(true);
    Hand hand;
    hand.glide(QPointF(300, 200), p.middle());
    ASSERT_TRUE(spinUntil([&] { return p.petals.state().isOut; })) << "out after resting 0.2 s";
    ASSERT_TRUE(spinUntil([&] { return !p.petals.panel()->ticking(); })) << "all the way out";
    const QRect panel = p.petals.panel()->geometry();
    const QPoint settings = panel.topLeft() + p.petals.panel()->centre(Petal::settings).toPoint();
    const QImage shot = shotWhen([&](const QImage& s) { return !near(s.pixel(settings), StandIn::colour); });
    shot.copy(p.petals.panel()->geometry().adjusted(-20, -20, 20, 20)).scaled(432, 432).save(
        test::picturePath("presence-desktop-petals"));
    EXPECT_EQ(panel.center(), p.face.frame().center());
    // The settings petal is drawn where it belongs, and the corner lets the program show through.
    EXPECT_FALSE(near(shot.pixel(settings), StandIn::colour)) << "a petal is drawn there";
    EXPECT_TRUE(near(shot.pixel(panel.topLeft() + QPoint(4, 4)), StandIn::colour)) << "the empty corner";
    // A click there is the program's, and the petals stay out while the pointer is in their panel.
    hand.glide(p.middle(), panel.topLeft() + QPointF(4, 4), 6);
    hand.click(panel.topLeft() + QPointF(4, 4));
    EXPECT_TRUE(spinUntil([&] { return program.presses == 1; })) << "the corner lets the click through";
    EXPECT_TRUE(p.petals.state().isOut);
    hand.glide(panel.topLeft() + QPointF(4, 4), p.middle(), 6);

    // Onto the write petal and click it: folded, then handed over.
    const QPointF write = QPointF(panel.topLeft()) + p.petals.panel()->centre(Petal::write);
    hand.glide(p.middle(), write, 6);
    EXPECT_TRUE(spinUntil([&] { return p.petals.panel()->under == Petal::write; })) << "the pointer is on it";
    EXPECT_TRUE(p.petals.state().isOut) << "moving onto a petal keeps them out";
    hand.click(write);
    EXPECT_TRUE(spinUntil([&] { return !p.pressed.isEmpty(); }));
    EXPECT_EQ(p.pressed, QList<Petal>{Petal::write});
    EXPECT_FALSE(p.petals.state().isOut);
    EXPECT_TRUE(spinUntil([&] { return !p.petals.panel()->isVisible(); }));
    EXPECT_EQ(program.presses, 1) << "the click was the petal's";

    // Out again, then away: folded and gone.
    hand.glide(write, p.middle(), 4);
    ASSERT_TRUE(spinUntil([&] { return p.petals.state().isOut; }));
    hand.glide(p.middle(), QPointF(300, 200), 8);
    EXPECT_TRUE(spinUntil([&] { return !p.petals.panel()->isVisible(); }));
}

TEST(PresenceDesktop, TheBubbleSitsBesideTheFaceAndTypingTakesTheKeyboardOnlyThen) {
    NEEDS_DESKTOP();
    StandIn program;
    const WId focused = program.winId();
    Presence p(QPoint(1200, 500));
    p.bubble.show(QStringLiteral("**Готово.** Відкрив калькулятор ☑ і порахував: 12 × 7 = 84. Якщо треба ще — скажи."), true,
                  [] {});
    ASSERT_TRUE(spinUntil([&] { return Presence::exposed(p.bubble.panel()); }));
    const QRect card = p.bubble.card();
    EXPECT_EQ(card.right() + 1, p.face.frame().left() - 6) << "to the face's left, towards the middle";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(card));
    QImage shot = shotWhen([&](const QImage& s) { return near(s.pixel(card.topLeft() + QPoint(40, 40)), QColor(18, 28, 51), 14); });
    shot.copy(card.united(p.face.frame()).adjusted(-30, -30, 30, 30)).save(test::picturePath("presence-desktop-bubble"));
    EXPECT_TRUE(near(shot.pixel(card.topLeft() + QPoint(40, 40)), QColor(18, 28, 51), 14)) << "the dark card";
    EXPECT_TRUE(near(shot.pixel(card.topLeft() + QPoint(-6, 40)), StandIn::colour)) << "the margin shows the program";
    Hand pointer;
    pointer.click(card.topLeft() + QPointF(-6, 40));
    EXPECT_TRUE(spinUntil([&] { return program.presses == 1; })) << "and takes no click";
    EXPECT_TRUE(p.bubble.isVisible()) << "the answer stays";
    EXPECT_EQ(activeWindow(), focused) << "an answer never takes the keyboard";

    // The typed request: the keyboard comes to the bubble, the text goes out on Return, and the
    // keyboard goes back.
    QStringList done;
    p.bubble.write(QStringLiteral("Що зробити?"), [&](const QString& text) { done.append(text); });
    ASSERT_TRUE(spinUntil([&] { return activeWindow() == p.bubble.panel()->winId(); }, 5000))
        << "the bubble takes the keyboard while the owner types";
    auto* field = static_cast<WriteView*>(p.bubble.content())->field();
    ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); }));
    // Keys of the keyboard's own map, one by one, as the owner would press them.
    Hand typist;
    for (QChar c : QStringLiteral("open calculator"))
        typist.key(c == u' ' ? Key(XK_space) : Key(c.unicode()));
    ASSERT_TRUE(spinUntil([&] { return field->text() == QStringLiteral("open calculator"); }))
        << field->text().toStdString();
    shot = screenShot();
    shot.copy(p.bubble.card().united(p.face.frame()).adjusted(-30, -30, 30, 30))
        .save(test::picturePath("presence-desktop-typing"));
    Hand hand;
    hand.key(XK_Return);
    EXPECT_TRUE(spinUntil([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, QStringList{QStringLiteral("open calculator")});
    EXPECT_TRUE(spinUntil([&] { return activeWindow() == focused; })) << "the keyboard goes back";
    EXPECT_FALSE(p.bubble.isVisible());

    // A click into another program closes the field and hands nothing over.
    p.bubble.write(QStringLiteral("Що зробити?"), [&](const QString& text) { done.append(text); });
    ASSERT_TRUE(spinUntil([&] { return activeWindow() == p.bubble.panel()->winId(); }, 5000));
    typist.key(XK_x);
    hand.click(QPointF(600, 350));
    EXPECT_TRUE(spinUntil([&] { return !p.bubble.typing(); })) << "closed on losing the keyboard";
    EXPECT_EQ(done.size(), 1);
    EXPECT_TRUE(spinUntil([&] { return activeWindow() == focused; }));
}

// With a compositor (picom) the translucency shows as drawn: the shadow darkens the program below
// without hiding it, and the faint ring lets it through.
// The petals come out beside a shown answer: the bubble steps aside, so every petal can be seen
// and pressed, and steps back once they fold.
TEST(PresenceDesktop, ThePetalsAndTheBubbleHideNeitherTheOther) {
    NEEDS_DESKTOP();
    StandIn program;
    Presence p(QPoint(1200, 500));
    p.bubble.petalsOut = [&p] { return p.petals.state().isOut; };
    p.petals.onOut = [&p] {
        if (p.bubble.isVisible())
            p.bubble.place(p.bubble.size());
    };
    p.petals.setWorking(true);
    p.bubble.show(QStringLiteral("Відкрив калькулятор і порахував: 12 × 7 = 84. Якщо треба ще — скажи."), true, [] {});
    ASSERT_TRUE(spinUntil([&] { return Presence::exposed(p.bubble.panel()); }));
    const QRect before = p.bubble.card();
    Hand hand;
    hand.glide(QPointF(300, 200), p.middle());
    ASSERT_TRUE(spinUntil([&] { return p.petals.state().isOut; }));
    ASSERT_TRUE(spinUntil([&] { return !p.petals.panel()->ticking(); }));
    const QRect card = p.bubble.card();
    EXPECT_LT(card.right(), before.right()) << "stepped aside";
    const QRect panel = p.petals.panel()->geometry();
    for (const Petal petal : Petals::allPetals) {
        const QPoint centre = panel.topLeft() + p.petals.panel()->centre(petal).toPoint();
        EXPECT_FALSE(card.adjusted(-2, -2, 2, 2).contains(centre)) << int(petal);
    }
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.copy(card.united(panel).adjusted(-20, -20, 20, 20)).save(test::picturePath("presence-desktop-petals-bubble"));
    hand.glide(p.middle(), QPointF(300, 200), 8);
    EXPECT_TRUE(spinUntil([&] { return !p.petals.state().isOut; }));
    EXPECT_TRUE(spinUntil([&] { return p.bubble.card() == before; })) << "back beside the face";
}

TEST(PresenceDesktop, WithACompositorTheTranslucencyShows) {
    NEEDS_DESKTOP();
    if (run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v picom")}).isEmpty())
        GTEST_SKIP() << "picom is not installed";
    StandIn program;
    QProcess compositor;
    compositor.setProgram(QStringLiteral("picom"));
    compositor.setArguments({QStringLiteral("--config"), QStringLiteral("/dev/null"), QStringLiteral("--backend"),
                             QStringLiteral("xrender")});
    compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    compositor.start();
    ASSERT_TRUE(compositor.waitForStarted(5000));
    auto stop = qScopeGuard([&] {
        compositor.terminate();
        if (!compositor.waitForFinished(3000))
            compositor.kill();
        compositor.waitForFinished(3000);
    });
    ASSERT_TRUE(spinUntil([] { return PanelSystem::system()->composited(); }, 10000)) << "picom took the screen";
    Presence p(QPoint(800, 500));
    p.face.setLook({Orb::Phase::listening, 0, {}, {}, false});
    p.bubble.show(QStringLiteral("Слухаю"), false, [] {});
    ASSERT_TRUE(spinUntil([&] { return Presence::exposed(p.bubble.panel()); }));
    const QRect face = p.face.frame();
    // Drawn once the shadow falls below the orb and the card.
    const QImage shot = shotWhen([&](const QImage& s) {
        const int shadow = qBlue(s.pixel(face.left() + 30, face.top() + 55));
        return shadow < StandIn::colour.blue() - 5 && shadow > 40 &&
               qBlue(s.pixel(p.bubble.card().center().x(), p.bubble.card().bottom() + 4)) < StandIn::colour.blue() - 8;
    });
    shot.copy(face.united(p.bubble.card()).adjusted(-40, -40, 40, 40)).scaled(QSize(600, 600), Qt::KeepAspectRatio)
        .save(test::picturePath("presence-desktop-composited"));
    // Just below the orb: the shadow, darker than the program but not black.
    const QRgb shadow = shot.pixel(face.left() + 30, face.top() + 55);
    EXPECT_LT(qBlue(shadow), StandIn::colour.blue() - 5) << QColor(shadow).name().toStdString();
    EXPECT_GT(qBlue(shadow), 40) << QColor(shadow).name().toStdString();
    // The panel's corner is untouched.
    EXPECT_TRUE(near(shot.pixel(face.topLeft() + QPoint(1, 1)), StandIn::colour));
    // Below the bubble's card its shadow falls on the program too.
    const QRgb below = shot.pixel(p.bubble.card().center().x(), p.bubble.card().bottom() + 4);
    EXPECT_LT(qBlue(below), StandIn::colour.blue() - 8) << QColor(below).name().toStdString();
    // Clicks still pass the panels where nothing is drawn: beyond the face's shadow, and beyond the
    // bubble's. (Openbox's frames take clicks inside the visible shape, so the soft shadow itself
    // catches them under this window manager.)
    Hand hand;
    const QPoint corner = face.topLeft() + QPoint(1, 1);
    hand.click(corner);
    EXPECT_TRUE(spinUntil([&] { return program.presses == 1; }));
    const QPoint margin = p.bubble.panel()->geometry().topLeft() + QPoint(1, 1);
    hand.click(margin);
    EXPECT_TRUE(spinUntil([&] { return program.presses == 2; }));
    EXPECT_EQ(program.last, margin);
}

TEST(PresenceDesktop, ARightClickOpensTheMenuWithoutToggling) {
    NEEDS_DESKTOP();
    StandIn program;
    QPointer<QMenu> menu;
    Presence p(QPoint(800, 500));
    p.face.area()->menuMaker = [&] {
        menu = new QMenu;
        menu->addAction(QStringLiteral("Увімкнути"));
        menu->addAction(QStringLiteral("Налаштування"));
        return menu.data();
    };
    Hand hand;
    hand.moveTo(p.middle());
    hand.events->button(Button::right, true, p.middle(), 1);
    hand.events->button(Button::right, false, p.middle(), 1);
    ASSERT_TRUE(spinUntil([&] { return menu && menu->isVisible(); }));
    const QPoint inMenu = menu->geometry().center();
    shotWhen([&](const QImage& s) { return !near(s.pixel(inMenu), StandIn::colour); }).copy(menu->geometry().united(p.face.frame()).adjusted(-20, -20, 20, 20))
        .save(test::picturePath("presence-desktop-menu"));
    EXPECT_EQ(p.ons + p.offs, 0);
    hand.key(XK_Escape);
    EXPECT_TRUE(spinUntil([&] { return !menu; })) << "closed and gone";
}
