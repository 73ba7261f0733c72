// On the test desktop (scripts/desktop.sh): the overlays on a real X screen, without a compositor.

#include "MacKit/Eyes.h"
#include "MacKit/overlays/MarksOverlay.h"
#include "MacKit/Platform.h"
#include "MacKit/overlays/OwnWindows.h"
#include "MacKit/overlays/Pointer.h"

#include "MacKit/overlays/Pictures.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

using namespace tuvela;

namespace {

bool onDesktop() {
    return qEnvironmentVariable("TUVELA_DESKTOP") == u"1" && QGuiApplication::platformName() == u"xcb";
}

#define NEEDS_DESKTOP()                                                                                       \
    if (!onDesktop())                                                                                         \
    GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)"

const QColor standInColour(40, 90, 160);

// A program below the ink: one plain colour, and it counts the clicks it gets.
class StandIn final : public QWidget {
public:
    int presses = 0;
    QPoint last;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), standInColour); }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        last = event->globalPosition().toPoint();
    }
};

QImage captureScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The screen once the marks are all drawn in: their window has drawn its last frame, the X server
// shows the same picture twice in a row, and `inked` sees the ink in it.
QImage drawnScreen(const MarksOverlay& overlay, const std::function<bool(const QImage&)>& inked) {
    QImage shot;
    tuvela::test::spinUntil(
        [&] {
            const MarksView* view = overlay.window(QGuiApplication::primaryScreen()->name());
            if (view && view->ticking())
                return false;
            QImage next = captureScreen();
            const bool same = next == shot;
            shot = std::move(next);
            return same && inked(shot);
        },
        15000);
    return shot;
}

bool goldish(QRgb p) { return qRed(p) > 170 && qGreen(p) > 110 && qBlue(p) < 110; }

int goldIn(const QImage& shot, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += goldish(shot.pixel(x, y));
    return n;
}

bool near(QRgb p, const QColor& c) {
    return std::abs(qRed(p) - c.red()) < 8 && std::abs(qGreen(p) - c.green()) < 8 && std::abs(qBlue(p) - c.blue()) < 8;
}

// A real click through XTest at a screen point.
bool clickAt(QPoint point) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                                        QString::number(point.y()), QStringLiteral("click"),
                                                        QStringLiteral("1")}) == 0;
}

struct Program {
    StandIn window;
    QRect area; // its inside, in screen points
    bool shown = false;

    // Shown once the window manager has mapped and placed it and the screen shows its colour at
    // its corners and its middle: under load that takes the desktop its own time.
    Program() {
        window.setWindowTitle(QStringLiteral("stand-in"));
        window.setGeometry(300, 200, 900, 600);
        window.show();
        shown = tuvela::test::spinUntil(
            [&] {
                area = QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
                const QImage shot = captureScreen();
                for (const QPoint& p : {area.topLeft() + QPoint(2, 2), area.bottomRight() - QPoint(2, 2), area.center()})
                    if (!shot.rect().contains(p) || !near(shot.pixel(p), standInColour))
                        return false;
                return true;
            },
            30000);
    }
};

} // namespace

TEST(OverlayDesktop, EveryMarkShowsOnTheScreenAndLetsClicksThrough) {
    NEEDS_DESKTOP();
    Program program;
    ASSERT_TRUE(program.shown) << "the stand-in is on the screen";
    MarksOverlay overlay;
    auto engine = std::make_shared<std::mt19937>(5);
    overlay.random = [engine](double low, double high) { return std::uniform_real_distribution<double>(low, high)(*engine); };
    const QRect inside = program.area.adjusted(150, 150, -150, -150);
    const QRectF place(inside.center() - QPoint(120, 40), QSize(240, 80));
    const char* kinds[] = {"frame", "circle", "arrow", "underline", "highlight", "bracket", "draw", "note"};
    int id = 0;
    for (const char* kind : kinds) {
        Drawing drawing;
        drawing.id = ++id;
        drawing.kind = QString::fromUtf8(kind);
        drawing.place = place;
        drawing.text = drawing.kind == u"note" ? QStringLiteral("Ось тут") : QString();
        drawing.points = {place.topLeft(), place.center(), place.bottomRight()};
        overlay.show(drawing);
        const QRect around = place.toAlignedRect().adjusted(-200, -120, 200, 120);
        auto white = [&](const QImage& shot) {
            int n = 0;
            for (int y = place.top(); y < place.top() + 40; ++y)
                for (int x = place.left(); x < place.left() + 120; ++x)
                    n += qRed(shot.pixel(x, y)) > 220 && qBlue(shot.pixel(x, y)) > 220;
            return n;
        };
        auto middle = [&](const QImage& shot) { return shot.pixel(place.center().toPoint()); };
        // Looked at once the ink is all drawn, which the desktop does in its own time.
        const QImage shot = drawnScreen(overlay, [&](const QImage& seen) {
            if (drawing.kind == u"note")
                return white(seen) > 20;
            if (drawing.kind == u"highlight")
                return qRed(middle(seen)) > standInColour.red() + 60;
            return goldIn(seen, around) > 80;
        });
        shot.save(tuvela::test::picturePath(QStringLiteral("desktop-") + drawing.kind));
        if (drawing.kind == u"note") {
            // White text on a dark card.
            EXPECT_GT(white(shot), 20) << kind;
        } else if (drawing.kind == u"highlight") {
            // A yellow stripe through which the program still shows.
            EXPECT_GT(qRed(middle(shot)), standInColour.red() + 60) << kind;
            EXPECT_GT(qBlue(middle(shot)), 40) << kind << ": not opaque";
        } else {
            EXPECT_GT(goldIn(shot, around), 80) << kind;
        }
        // Outside the ink the program below still shows: the window is shaped to its ink.
        EXPECT_TRUE(near(shot.pixel(inside.topLeft() + QPoint(10, 10)), standInColour)) << kind;
        overlay.clear(drawing.id);
        QImage after;
        tuvela::test::spinUntil([&] {
            after = captureScreen();
            return goldIn(after, around) < 5 && near(after.pixel(place.center().toPoint()), standInColour);
        });
        EXPECT_LT(goldIn(after, around), 5) << kind << " is erased";
        EXPECT_TRUE(near(after.pixel(place.center().toPoint()), standInColour)) << kind << " is erased";
    }
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return overlay.windowCount() == 0; })) << "the emptied window closes";

    // A click on the ink of a frame reaches the program below.
    Drawing frame;
    frame.id = 100;
    frame.place = place;
    overlay.show(frame);
    const QPoint onInk(int(place.center().x()), int(place.top() - 8));
    QImage shot;
    tuvela::test::spinUntil([&] {
        shot = captureScreen();
        return goldIn(shot, QRect(onInk - QPoint(3, 3), QSize(7, 7))) > 0;
    });
    ASSERT_GT(goldIn(shot, QRect(onInk - QPoint(3, 3), QSize(7, 7))), 0) << "the point is on the ink";
    ASSERT_TRUE(clickAt(onInk));
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return program.window.presses == 1; }));
    EXPECT_EQ(program.window.last, onInk);
    // Our window is registered for capture to leave out.
    ASSERT_NE(overlay.window(QGuiApplication::primaryScreen()->name()), nullptr);
    EXPECT_TRUE(OwnWindows::contains(overlay.window(QGuiApplication::primaryScreen()->name())->winId()));
    overlay.clear();
}

// A mark over another program is on the screen, but not in the assistant's own picture of it.
TEST(OverlayDesktop, MarksAreLeftOutOfTheAssistantsOwnShot) {
    NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    QProcess calculator;
    calculator.start(QStringLiteral("galculator"), {});
    ASSERT_TRUE(calculator.waitForStarted(10000));
    std::optional<WindowInfo> window;
    ASSERT_TRUE(tuvela::test::spinUntil(
        [&] {
            for (const WindowInfo& each : platform.windows->windows())
                if (each.pid == calculator.processId() && each.frame.width() > 50)
                    window = each;
            return window.has_value();
        },
        15000));
    QRectF place;
    QRect around;
    auto ownPicture = [&] {
        Shot own = Eyes::capture(*platform.capture, Eyes::display(*platform.capture, place));
        return std::pair{QImage::fromData(own.jpeg, "JPEG"), own.toPixels(QRectF(around)).toAlignedRect()};
    };
    auto lit = [](const QImage& picture, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); y += 4)
            for (int x = area.left(); x <= area.right(); x += 4)
                n += qGray(picture.pixel(x, y)) > 40;
        return n;
    };
    // The window manager has placed the program and it has drawn itself before the ink goes over it.
    ASSERT_TRUE(tuvela::test::spinUntil(
        [&] {
            for (const WindowInfo& each : platform.windows->windows())
                if (each.id == window->id)
                    window = each;
            place = QRectF(window->frame.center() - QPointF(60, 30), QSizeF(120, 60));
            around = place.toAlignedRect().adjusted(-20, -20, 20, 20);
            auto [picture, area] = ownPicture();
            return !picture.isNull() && lit(picture, area) > 20;
        },
        15000));
    MarksOverlay overlay;
    Drawing frame;
    frame.id = 1;
    frame.place = place;
    overlay.show(frame);
    const QImage screen = drawnScreen(overlay, [&](const QImage& seen) { return goldIn(seen, around) > 80; });
    EXPECT_GT(goldIn(screen, around), 80) << "the ink is on the screen";
    auto [picture, inPicture] = ownPicture();
    ASSERT_FALSE(picture.isNull());
    picture.save(tuvela::test::picturePath(QStringLiteral("desktop-own-shot")));
    EXPECT_LT(goldIn(picture, inPicture), 5) << "the ink is not in the assistant's own shot";
    EXPECT_GT(lit(picture, inPicture), 20) << "the program below shows there";
    overlay.clear();
    calculator.kill();
    calculator.waitForFinished();
}

TEST(OverlayDesktop, PointerGlidesWithoutMovingTheOwnersCursor) {
    NEEDS_DESKTOP();
    Program program;
    ASSERT_TRUE(program.shown) << "the stand-in is on the screen";
    const QPoint owner = program.area.topLeft() + QPoint(30, 30);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(owner.x()), QString::number(owner.y())});
    ASSERT_TRUE(tuvela::test::spinUntil([&] { return QCursor::pos() == owner; }));
    Pointer pointer;
    const QPoint target = program.area.center();
    EXPECT_TRUE(tuvela::test::run(pointer.go(target)));
    pointer.show(PointerAct::click());
    // Each picture is taken once the arrow is drawn (the X server draws in its own time).
    QImage shot;
    tuvela::test::spinUntil([&] {
        shot = captureScreen();
        return goldIn(shot, QRect(target, QSize(22, 32))) > 40;
    });
    shot.save(tuvela::test::picturePath(QStringLiteral("desktop-pointer")));
    EXPECT_GT(goldIn(shot, QRect(target, QSize(22, 32))), 40) << "the arrow below right of the tip";
    EXPECT_EQ(QCursor::pos(), owner);
    // Clicks pass through the pointer too.
    ASSERT_TRUE(clickAt(target + QPoint(6, 14)));
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return program.window.presses == 1; }));
    const QPoint moved = QCursor::pos();

    // Every action, each at a new place, then the fade.
    const PointerAct acts[] = {PointerAct::doubleClick(), PointerAct::right(), PointerAct::scroll(QStringLiteral("up"))};
    int n = 0;
    for (const PointerAct& act : acts) {
        const QPoint at = program.area.center() + QPoint(-200 + 150 * n++, 100);
        EXPECT_TRUE(tuvela::test::run(pointer.go(at)));
        pointer.show(act);
        QImage seen;
        tuvela::test::spinUntil([&] {
            seen = captureScreen();
            return goldIn(seen, QRect(at - QPoint(60, 60), QSize(120, 120))) > 60;
        });
        seen.save(tuvela::test::picturePath(QStringLiteral("desktop-pointer-") + QString::number(n)));
        EXPECT_GT(goldIn(seen, QRect(at - QPoint(60, 60), QSize(120, 120))), 60) << n;
        EXPECT_EQ(QCursor::pos(), moved) << "the owner's cursor stays";
    }
    ASSERT_TRUE(pointer.place().has_value());
    // It fades by its own clock after the last action; the test waits for that state.
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return !pointer.place().has_value(); }, 15000)) << "faded after the last action";
    const QPoint last = program.area.center() + QPoint(100, 100);
    EXPECT_TRUE(tuvela::test::spinUntil(
        [&] { return goldIn(captureScreen(), QRect(last - QPoint(60, 60), QSize(120, 120))) < 5; }));
}

// Without a compositor a window shows exactly its shape: the panel must have the arrow's from
// the first frame of its first glide, not show the square around it.
TEST(OverlayDesktop, PointersFirstGlideShowsOnlyTheArrow) {
    NEEDS_DESKTOP();
    ASSERT_FALSE(OwnWindows::composited());
    Program program;
    const QPoint from = program.area.topLeft() + QPoint(120, 120);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
    ASSERT_TRUE(tuvela::test::spinUntil([&] { return QCursor::pos() == from; }));
    Pointer pointer;
    // A long glide (0.4 s), looked at while it runs.
    const QPoint target = program.area.bottomRight() - QPoint(120, 120);
    QCoro::Task<bool> gliding = pointer.go(target);
    QList<QImage> frames;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300 && frames.size() < 4) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::optional<QPointF> at = pointer.place();
        if (!at || timer.elapsed() < 20 + 60 * frames.size())
            continue;
        const QRect panel(at->toPoint() - QPoint(70, 70), QSize(140, 140));
        frames.append(QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), 140, 140).toImage());
    }
    ASSERT_FALSE(frames.isEmpty()) << "the glide ended before a frame was seen";
    QImage strip(140 * int(frames.size()), 140, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (qsizetype i = 0; i < frames.size(); ++i)
        painter.drawImage(QPoint(140 * int(i), 0), frames[i]);
    painter.end();
    strip.save(tuvela::test::picturePath(QStringLiteral("desktop-pointer-first-glide")));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // The arrow with its outline covers about 400 of the 19,600 pixels; the rest is the
        // program below.
        int other = 0;
        for (int y = 0; y < frames[i].height(); ++y)
            for (int x = 0; x < frames[i].width(); ++x)
                other += !near(frames[i].pixel(x, y), standInColour);
        EXPECT_LT(other, 1500) << "frame " << i;
    }
    EXPECT_TRUE(tuvela::test::run(std::move(gliding)));
}

TEST(OverlayDesktop, MarksExpireAndEachScreenHasItsWindow) {
    NEEDS_DESKTOP();
    Program program;
    ASSERT_TRUE(program.shown) << "the stand-in is on the screen";
    MarksTimings timings;
    timings.expiry = std::chrono::milliseconds(800);
    // The marks' time moves only when the test moves it, so their expiry cannot come while the
    // screen is still being looked at, however slow the desktop is.
    auto clock = std::make_shared<tuvela::test::ManualClock>();
    MarksOverlay overlay(clock, timings);
    int expired = 0;
    overlay.onExpire = [&] {
        ++expired;
        overlay.clear();
    };
    Drawing circle;
    circle.id = 1;
    circle.kind = QStringLiteral("circle");
    circle.place = QRectF(program.area.center() - QPoint(100, 40), QSize(200, 80));
    overlay.show(circle);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() > 1) {
        Drawing other = circle;
        other.id = 2;
        other.place.moveCenter(QRectF(screens[1]->geometry()).center());
        overlay.show(other);
        EXPECT_EQ(overlay.windowCount(), 2u);
        ASSERT_NE(overlay.window(screens[1]->name()), nullptr);
        EXPECT_EQ(overlay.window(screens[1]->name())->geometry(), screens[1]->geometry());
    } else {
        std::printf("one screen: run with scripts/desktop.sh --screens 2 for the second window\n");
    }
    const QRect around = circle.place.toAlignedRect().adjusted(-60, -40, 60, 40);
    // The circle is drawn in over 0.32 s of its time, moved a frame at a time, short of the expiry.
    auto passed = std::chrono::milliseconds(0);
    EXPECT_TRUE(tuvela::test::spinUntil(
        [&] {
            if (passed + timings.frame < timings.expiry) {
                clock->advance(timings.frame);
                passed += timings.frame;
            }
            return goldIn(captureScreen(), around) > 80;
        },
        15000));
    EXPECT_EQ(expired, 0);
    clock->advance(timings.expiry - passed);
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return expired == 1; }));
    // The clear erases the ink and closes the emptied window in its time.
    EXPECT_TRUE(tuvela::test::spinUntil([&] {
        clock->advance(timings.frame);
        return overlay.windowCount() == 0;
    }));
    EXPECT_TRUE(tuvela::test::spinUntil([&] { return goldIn(captureScreen(), around) < 5; }));
}
