#include "Kernel/TuvelaError.h"
#include "MacKit/Eyes.h"
#include "MacKit/fake/Desktop.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tuvela;

namespace {

Shot shotWith(QByteArray thumb, QRectF display = QRectF(0, 0, 1920, 1080)) {
    Shot shot;
    shot.thumb = std::move(thumb);
    shot.display = display;
    shot.scale = Eyes::scaleFor(display.size());
    return shot;
}

QByteArray grey(char value = 100) { return QByteArray(10240, value); }

} // namespace

TEST(Shot, scaleAndPictureSizeFollowTheLongerSide) {
    struct Case {
        QSizeF display;
        double scale;
        QSize picture;
    };
    const Case cases[] = {
        {{1512, 982}, 0.9034391534391535, {1366, 887}},
        {{1920, 1080}, 1366.0 / 1920, {1366, 768}},
        {{800, 600}, 1.5, {1200, 900}},
        {{1080, 1920}, 1366.0 / 1920, {768, 1366}},
    };
    for (const auto& c : cases) {
        double scale = Eyes::scaleFor(c.display);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.display.width();
        EXPECT_EQ(Eyes::pictureSize(c.display, scale), c.picture) << c.display.width();
    }
}

TEST(Shot, convertsBetweenPixelsAndScreenPoints) {
    Shot shot = shotWith(grey(), QRectF(1920, 0, 1280, 1024));
    EXPECT_EQ(shot.toScreen(0, 0), QPointF(1920, 0));
    EXPECT_EQ(shot.toPixels(shot.display), QRectF(0, 0, 1280 * shot.scale, 1024 * shot.scale));
    QPointF point = shot.toScreen(683, 100);
    EXPECT_DOUBLE_EQ(point.x(), 1920 + 683 / shot.scale);
    QRectF back = shot.toPixels(QRectF(point, QSizeF(0, 0)));
    EXPECT_NEAR(back.x(), 683, 1e-9);
    EXPECT_NEAR(back.y(), 100, 1e-9);
}

TEST(Shot, differenceCountsPixelsChangedBySevenLevels) {
    struct Case {
        const char* what;
        int pixels;
        int by;
        double difference;
        bool shows;
    };
    const Case cases[] = {
        {"identical", 0, 0, 0, false},
        {"one pixel by 6", 1, 6, 0, false},
        {"one pixel by 7", 1, 7, 0.00009765625, false},
        {"one pixel darker by 7", 1, -7, 0.00009765625, false},
        {"five pixels by 7", 5, 7, 5 / 10240.0, false},
        {"six pixels by 7", 6, 7, 6 / 10240.0, true},
        {"six pixels by 200", 6, 120, 6 / 10240.0, true},
    };
    for (const auto& c : cases) {
        Shot before = shotWith(grey());
        QByteArray changed = grey();
        for (int i = 0; i < c.pixels; ++i)
            changed[i * 97] = char(100 + c.by);
        Shot after = shotWith(changed);
        EXPECT_DOUBLE_EQ(after.difference(before), c.difference) << c.what;
        EXPECT_EQ(after.shows(before), c.shows) << c.what;
    }
}

TEST(Shot, shotsThatCannotBeComparedDifferFully) {
    Shot one = shotWith(grey());
    Shot other = shotWith(grey(), QRectF(1920, 0, 1280, 1024));
    EXPECT_EQ(one.difference(other), 1);
    EXPECT_TRUE(one.shows(other));

    Shot shorter = shotWith(QByteArray(100, 100));
    EXPECT_EQ(one.difference(shorter), 1);
    EXPECT_TRUE(one.shows(shorter));

    Shot empty = shotWith({});
    EXPECT_EQ(empty.difference(one), 1);
    EXPECT_FALSE(empty.shows(one));
    EXPECT_EQ(empty.difference(empty), 1);
}

TEST(Eyes, choosesTheDisplayHoldingTheCentre) {
    auto desktop = std::make_shared<fake::Desktop>();
    desktop->setDisplays({{7, QRectF(0, 0, 1920, 1080)}, {9, QRectF(1920, 0, 1280, 1024)}});
    EXPECT_EQ(Eyes::display(*desktop), 7u);
    EXPECT_EQ(Eyes::display(*desktop, QRectF(2000, 100, 50, 50)), 9u);
    EXPECT_EQ(Eyes::display(*desktop, QRectF(1900, 100, 10, 10)), 7u);
    EXPECT_EQ(Eyes::display(*desktop, QRectF(5000, 5000, 10, 10)), 7u); // on no display
    EXPECT_EQ(Eyes::display(*desktop, QRectF(1910, 0, 20, 20)), 9u);     // centre on the shared edge
}

TEST(Eyes, capturesAtTheModelsSizeWithAGreyThumbnail) {
    auto desktop = std::make_shared<fake::Desktop>();
    desktop->setDisplays({{7, QRectF(0, 0, 1920, 1080)}, {9, QRectF(1920, 0, 800, 600)}});
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter(&screen).fillRect(960, 0, 960, 1080, Qt::white);
    desktop->setScreen(7, screen);

    Shot shot = Eyes::capture(*desktop, 7);
    EXPECT_EQ(shot.display, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(desktop->grabSizes().last(), QSize(1366, 768));
    QImage decoded = QImage::fromData(shot.jpeg, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(1366, 768));
    ASSERT_EQ(shot.thumb.size(), 10240);
    for (int row : {0, 40, 79}) {
        EXPECT_LT(quint8(shot.thumb[row * 128 + 10]), 5) << row;   // left half black
        EXPECT_GT(quint8(shot.thumb[row * 128 + 120]), 250) << row; // right half white
    }

    // A display that went away: the first one is captured.
    Shot fallback = Eyes::capture(*desktop, 42);
    EXPECT_EQ(fallback.display, QRectF(0, 0, 1920, 1080));

    Shot small = Eyes::capture(*desktop, 9);
    EXPECT_DOUBLE_EQ(small.scale, 1.5);
    EXPECT_EQ(desktop->grabSizes().last(), QSize(1200, 900));
}

TEST(Eyes, failuresComeOutAsErrors) {
    auto desktop = std::make_shared<fake::Desktop>();
    desktop->setDisplays({});
    EXPECT_THROW(Eyes::capture(*desktop, 1), TuvelaError);
    desktop->setDisplays({{1, QRectF(0, 0, 100, 100)}});
    desktop->failGrabs("Екран не вдалося зняти.");
    try {
        Eyes::capture(*desktop, 1);
        FAIL();
    } catch (const TuvelaError& error) {
        EXPECT_EQ(error.message(), "Екран не вдалося зняти.");
    }
}

TEST(Eyes, aNullPictureGivesNoJpegAndABlackThumbnail) {
    Shot shot = Eyes::shoot(QImage(), QRectF(0, 0, 10, 10), 1.5);
    EXPECT_TRUE(shot.jpeg.isEmpty());
    EXPECT_EQ(shot.thumb, QByteArray(10240, '\0'));
}
