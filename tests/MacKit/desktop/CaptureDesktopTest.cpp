#include "MacKit/desktop/Desktop.h"
#include "MacKit/desktop/Pattern.h"

#include "MacKit/Eyes.h"
#include "MacKit/OwnWindowList.h"
#include "MacKit/Platform.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegion>
#include <QScreen>

#include <cmath>

using namespace tuvela;
using namespace tuvela::test;

namespace {

bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor at(const QImage& picture, const Shot& shot, QPointF screen) {
    QRectF pixel = shot.toPixels(QRectF(screen, QSizeF(0, 0)));
    return picture.pixelColor(int(pixel.x()), int(pixel.y()));
}

} // namespace

TEST(CaptureDesktop, showsOtherProgramsButNotOurWindowsNorTheCursor) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty());

    StandIn other(QCoreApplication::applicationFilePath(), {"--pattern"});
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& w : platform.windows->windows())
            if (w.pid == other.pid() && w.frame == QRectF(Pattern::place))
                return true;
        return false;
    }, 10000));

    const QColor magenta(255, 0, 255);
    Pattern ours(magenta);
    ours.setGeometry(500, 350, 200, 200);
    ours.show();
    ASSERT_TRUE(spinUntil([&] { return ours.isExposed(); }));
    ASSERT_TRUE(OwnWindows::contains(ours.winId())); // every window of ours is followed
    tool("xdotool", {"mousemove", "300", "250"});
    // The screen itself shows our window over the pattern, once both programs have painted.
    QImage screen;
    ASSERT_TRUE(spinUntil([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return near(screen.pixelColor(600, 450), magenta, 5);
    }, 20000));

    auto& capture = *platform.capture;
    auto displays = capture.displays();
    ASSERT_FALSE(displays.isEmpty());
    EXPECT_EQ(displays.first().bounds, QRectF(0, 0, 1920, 1080));
    Shot shot = Eyes::capture(capture, Eyes::display(capture));
    EXPECT_EQ(shot.display, QRectF(0, 0, 1920, 1080));
    QImage picture = QImage::fromData(shot.jpeg, "JPEG");
    ASSERT_EQ(picture.size(), QSize(1366, 768));
    if (QByteArray path = qgetenv("TUVELA_SHOT_PNG"); !path.isEmpty())
        picture.save(QString::fromLocal8Bit(path));

    // Under our window the four quarters meet, as if it were not there.
    struct Spot {
        QPointF point;
        QColor colour;
    };
    const Spot spots[] = {{{550, 400}, Pattern::quarters[0]}, {{650, 400}, Pattern::quarters[1]},
                          {{550, 500}, Pattern::quarters[2]}, {{650, 500}, Pattern::quarters[3]},
                          {{250, 200}, Pattern::quarters[0]}, {{950, 700}, Pattern::quarters[3]}};
    for (const auto& spot : spots)
        EXPECT_TRUE(near(at(picture, shot, spot.point), spot.colour))
            << spot.point.x() << "," << spot.point.y() << " is " << at(picture, shot, spot.point).name().toStdString();
    for (int y = 352; y < 550; y += 12)
        for (int x = 502; x < 700; x += 12)
            ASSERT_FALSE(near(at(picture, shot, QPointF(x, y)), magenta, 60)) << x << "," << y;
    // The cursor rests at (300, 250), inside the red quarter: nothing of it is drawn.
    for (int y = 246; y < 272; y += 2)
        for (int x = 296; x < 318; x += 2)
            ASSERT_TRUE(near(at(picture, shot, QPointF(x, y)), Pattern::quarters[0])) << x << "," << y;

    // The thumbnail sees the same: red at the top left of the pattern, a light yellow at its bottom right.
    auto thumbAt = [&](QPointF p) {
        return quint8(shot.thumb[int(p.y() / 1080 * 80) * 128 + int(p.x() / 1920 * 128)]);
    };
    auto greyOf = [](QColor colour) {
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(colour);
        return quint8(one.convertToFormat(QImage::Format_Grayscale8).constScanLine(0)[0]);
    };
    EXPECT_NEAR(thumbAt({600 - 30, 450 - 30}), greyOf(Pattern::quarters[0]), 8);
    EXPECT_NEAR(thumbAt({600 + 30, 450 + 30}), greyOf(Pattern::quarters[3]), 8);

    // Nothing changed: the next shot does not show a change; moving our window does not either
    // (once the server has it in its new place).
    ours.setGeometry(300, 200, 200, 200);
    ASSERT_TRUE(spinUntil([&] {
        return near(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(400, 300), magenta, 5);
    }, 20000));
    Shot again = Eyes::capture(capture, Eyes::display(capture));
    EXPECT_FALSE(again.shows(shot)) << again.difference(shot);
}

// A second screen of 1280x1024. On the usual one-screen desktop the case runs in a child of this
// program inside a two-screen desktop of its own (scripts/desktop.sh --screens 2).
TEST(CaptureDesktop, eachScreenIsADisplayOfItsOwn) {
    TUVELA_NEEDS_DESKTOP();
    if (qgetenv("TUVELA_SCREENS") != "2") {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TUVELA_DESKTOP_INNER");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("bash", {TUVELA_DESKTOP_SCRIPT, "--screens", "2", QCoreApplication::applicationFilePath(),
                             "--gtest_filter=CaptureDesktop.eachScreenIsADisplayOfItsOwn"});
        ASSERT_TRUE(child.waitForFinished(150000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    Platform platform = Platform::linux();
    auto& capture = *platform.capture;
    auto displays = capture.displays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].bounds.size(), QSizeF(1920, 1080));
    EXPECT_EQ(displays[1].bounds.size(), QSizeF(1280, 1024));
    EXPECT_EQ(Eyes::display(capture), displays[0].id);
    // A spot of the second screen that the first does not cover belongs to it.
    QRegion own = QRegion(displays[1].bounds.toRect()) - QRegion(displays[0].bounds.toRect());
    if (!own.isEmpty()) {
        EXPECT_EQ(Eyes::display(capture, QRectF(own.begin()->center(), QSizeF(2, 2))), displays[1].id);
    }

    Shot second = Eyes::capture(capture, displays[1].id);
    EXPECT_EQ(second.display, displays[1].bounds);
    EXPECT_EQ(QImage::fromData(second.jpeg, "JPEG").size(), QSize(1366, 1092));
    Shot first = Eyes::capture(capture, displays[0].id);
    EXPECT_EQ(QImage::fromData(first.jpeg, "JPEG").size(), QSize(1366, 768));
    EXPECT_EQ(first.difference(second), 1);
}
