// The orb's every look, drawn offscreen: a gallery saved as a picture, and pixel probes where the
// looks give numbers.

#include "Tuvela/Presence/Assets.h"
#include "Tuvela/Presence/FaceView.h"
#include "Tuvela/Presence/Icons.h"

#include "Pictures.h"
#include "support/ManualClock.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tuvela;
using namespace std::chrono_literals;
using Phase = Orb::Phase;
using Doing = Orb::Doing;
using Ending = Orb::Ending;

namespace {

// Stands for a FaceLook with the usual parts left out; the arguments are in the order of its
// fields.
FaceLook look(Phase phase, float level = 0, std::optional<Doing> doing = {}, std::optional<Ending> ending = {},
              bool offer = false) {
    return {phase, level, doing, ending, offer};
}

// A drawing at `ratio` pixels per point, solid (no shadow) so that probes read the ink itself.
QImage draw(const FaceLook& l, double ratio = 4, const QImage* face = nullptr, double seconds = 0.3) {
    // The ring is given the width the look has at rest, and the time is fixed at 0.3 s unless told
    // otherwise, so the same look gives the same moment of the arc and the dots.
    return FaceDrawing::make(l, seconds, l.orb().ringWidth(), 1, false, face, ratio).picture;
}

// The orb alone on a clear picture at 4 pixels per point, translucent as drawn.
QImage orbAlone(const FaceLook& l, const QImage* face = nullptr) {
    // The 60-point box at 4 pixels per point. With the device pixel ratio set, the painter takes
    // its coordinates in points.
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    l.orb().paint(painter, FaceDrawing::orbBox(), 0.3, l.orb().ringWidth(), face);
    return image;
}

// The point is in points and must lie inside the picture: (53, 30) at ratio 4 reads pixel (212,
// 120). In a premultiplied picture the channels come back already multiplied by alpha.
QRgb at(const QImage& image, QPointF point) {
    const double r = image.devicePixelRatio();
    return image.pixel(int(point.x() * r), int(point.y() * r));
}

// The ring's width in points: the inked pixels on the row through the centre, right of the
// picture, over the pixels per point.
double ringWidth(const QImage& image) {
    // Starting at x = 50 keeps the face picture out of the count, while a 5-point ring centred on
    // x = 53 begins at 50.5. At ratio 4 its 20 pixels give 5 points. Faintly covered edge pixels
    // count as whole ones, so callers allow a little more than one pixel, and a shadow would be
    // counted as ring, so the drawing must be a solid one.
    const double r = image.devicePixelRatio();
    int n = 0;
    for (int x = int(50 * r); x < image.width(); ++x)
        n += qAlpha(image.pixel(x, int(30 * r))) > 0;
    return n / r;
}

// Compares the colour channels only. Where transparency matters, the caller checks alpha as well.
bool near(QRgb p, QColor c, int tolerance = 12) {
    return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
           std::abs(qBlue(p) - c.blue()) <= tolerance;
}

const QColor gold = QColor::fromRgbF(1, 0.72f, 0.16f);
const QColor dark = QColor::fromRgbF(0.07f, 0.11f, 0.2f);
// A point inside the badge's plate, clear of the ring and the picture.
const QPointF onPlate(24, 52);
// The update mark's middle.
const QPointF onMark(47.5, 12.5);

} // namespace

// Makes pictures for a person to look at; it fails only when the icon font is missing or a picture
// cannot be saved. The whole set is drawn twice, with the shadow of a composited desktop and
// solid.
TEST(Orb, GalleryOfEveryLook) {
    ASSERT_TRUE(Icons::available()) << "the icon font (fonts-material-design-icons-iconfont) is missing";
    struct Entry {
        const char* name;
        FaceLook look;
        bool picture = true;
    };
    const std::vector<Entry> entries = {
        {"off", look(Phase::off)},
        {"off, update", look(Phase::off, 0, {}, {}, true)},
        {"off, done", look(Phase::off, 0, {}, Ending::done)},
        {"off, failed", look(Phase::off, 0, {}, Ending::failed)},
        {"off, silent", look(Phase::off, 0, {}, Ending::silent)},
        {"preparing", look(Phase::preparing)},
        {"preparing, ended", look(Phase::preparing, 0, {}, Ending::done)},
        {"listening", look(Phase::listening)},
        {"listening, failed", look(Phase::listening, 0, {}, Ending::failed)},
        {"listening, update", look(Phase::listening, 0, {}, {}, true)},
        {"hearing 0", look(Phase::hearing, 0)},
        {"hearing 0.4", look(Phase::hearing, 0.4f)},
        {"hearing 1", look(Phase::hearing, 1)},
        {"hearing 1, done", look(Phase::hearing, 1, {}, Ending::done)},
        {"thinking", look(Phase::thinking)},
        {"acting", look(Phase::acting)},
        {"opening", look(Phase::acting, 0, Doing::opening)},
        {"clicking", look(Phase::acting, 0, Doing::clicking)},
        {"writing", look(Phase::acting, 0, Doing::writing)},
        {"showing", look(Phase::acting, 0, Doing::showing)},
        {"searching", look(Phase::acting, 0, Doing::searching)},
        {"running", look(Phase::acting, 0, Doing::running)},
        {"waiting", look(Phase::acting, 0, Doing::waiting)},
        {"no picture: off", look(Phase::off, 0, {}, Ending::done), false},
        {"no picture: hearing", look(Phase::hearing, 1), false},
        {"no picture: acting", look(Phase::acting, 0, Doing::writing), false},
    };
    // A face takes 60 x 3 = 180 pixels of a 210-pixel cell, which leaves 15 on either side and a
    // strip below for the label.
    const int columns = 6, cell = 210, ratio = 3, side = 60 * ratio;
    // Rounds up, so a partly filled last row still gets its space: 26 entries in 6 columns need
    // (26 + 5) / 6 = 5 rows.
    const int rows = int(entries.size() + columns - 1) / columns;
    for (bool composited : {true, false}) {
        QImage gallery(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
        gallery.fill(QColor(226, 229, 235));
        QPainter painter(&gallery);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont label = painter.font();
        label.setPixelSize(14);
        painter.setFont(label);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Entry 7 falls in column 1 of row 1, so its cell starts at (210, 210).
            const QRect box(int(i % columns) * cell, int(i / columns) * cell, cell, cell);
            // The left half dark, as over a dark program, the right half light.
            painter.fillRect(QRect(box.x(), box.y(), cell / 2, cell - 24), QColor(40, 44, 52));
            const FaceLook& l = entries[i].look;
            const QImage face = FaceDrawing::make(l, 0.3, l.orb().ringWidth(), 1, composited,
                                                  entries[i].picture ? Assets::face() : nullptr, ratio)
                                    .picture;
            painter.drawImage(QRectF(box.x() + (cell - side) / 2.0, box.y() + 2, side, side), face);
            painter.setPen(Qt::black);
            painter.drawText(box.adjusted(4, 0, -4, -4), Qt::AlignBottom | Qt::AlignHCenter,
                             QString::fromUtf8(entries[i].name));
        }
        painter.end();
        ASSERT_TRUE(gallery.save(test::picturePath(composited ? "presence-orb-gallery" : "presence-orb-gallery-solid")));
    }
}

// While hearing, the ring is 2 + 3 x level points wide, so 0.6 gives 3.8. The alpha column is the
// ring's opacity out of 255: 55 % is 140. The width tolerance of 0.3 is just over one pixel at 4
// per point.
TEST(Orb, RingWidthAndColourFollowThePhaseTheLevelAndAFailure) {
    struct Case {
        const char* what;
        FaceLook look;
        double width;
        QColor colour;
        int alpha; // of the ring's middle
    } cases[] = {
        {"hearing at level 1: 5 points of full gold", look(Phase::hearing, 1), 5, gold, 255},
        {"hearing at level 0: 2 points", look(Phase::hearing, 0), 2, gold, 255},
        {"hearing at 0.6: 3.8 points", look(Phase::hearing, 0.6f), 3.8, gold, 255},
        {"listening: 2 points at 55 %", look(Phase::listening, 0), 2, gold, 140},
        {"listening after a failure: red", look(Phase::listening, 0, {}, Ending::failed), 2, QColor(255, 69, 61), 255},
        {"thinking: the faint 3-point ring", look(Phase::thinking), 3, gold, 56},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ringWidth(draw(c.look)), c.width, 0.3) << c.what;
        // The orb alone, so that the ring's own opacity can be read.
        const QRgb middle = at(orbAlone(c.look), QPointF(53, 30));
        EXPECT_NEAR(qAlpha(middle), c.alpha, 16) << c.what;
        // Guards the division below; a fully clear pixel has no colour to recover.
        if (qAlpha(middle) > 0) {
            // Undoes the premultiplication: full red at alpha 140 is stored as 140, and 140 x 255
            // / 140 gives 255 again. At alpha 56 one stored step is worth about 4.6, which is why
            // the colour tolerance is wider than usual.
            const QColor straight = QColor::fromRgb(qRed(middle) * 255 / qAlpha(middle), qGreen(middle) * 255 / qAlpha(middle),
                                                    qBlue(middle) * 255 / qAlpha(middle));
            EXPECT_TRUE(near(straight.rgb(), c.colour, 20)) << c.what << ": " << straight.name().toStdString();
        }
    }
    EXPECT_EQ(ringWidth(draw(look(Phase::off))), 0) << "off: no ring";
}

// The ending of the last request shows while off, listening or hearing. Preparing hides it, and
// thinking shows its dots instead. While acting, a particular doing has its own symbol and the
// lack of one gives dots.
TEST(Orb, BadgesShowOnlyWhereTheyBelong) {
    struct Case {
        const char* what;
        FaceLook look;
        Orb::Badge::Kind kind;
        // Left empty where no symbol is expected; the badge's icon is then not compared.
        std::optional<Icon> icon;
    } cases[] = {
        {"off", look(Phase::off), Orb::Badge::Kind::none, {}},
        {"off after a request", look(Phase::off, 0, {}, Ending::done), Orb::Badge::Kind::symbol, Icon::check},
        {"listening after a failure", look(Phase::listening, 0, {}, Ending::failed), Orb::Badge::Kind::symbol, Icon::cross},
        {"hearing after silence", look(Phase::hearing, 0, {}, Ending::silent), Orb::Badge::Kind::symbol, Icon::ear},
        {"preparing hides the ending", look(Phase::preparing, 0, {}, Ending::done), Orb::Badge::Kind::none, {}},
        {"thinking", look(Phase::thinking, 0, {}, Ending::done), Orb::Badge::Kind::dots, {}},
        {"acting with nothing particular", look(Phase::acting), Orb::Badge::Kind::dots, {}},
        {"acting: opening", look(Phase::acting, 0, Doing::opening), Orb::Badge::Kind::symbol, Icon::open},
        {"acting: clicking", look(Phase::acting, 0, Doing::clicking), Orb::Badge::Kind::symbol, Icon::click},
        {"acting: writing", look(Phase::acting, 0, Doing::writing), Orb::Badge::Kind::symbol, Icon::keyboard},
        {"acting: showing", look(Phase::acting, 0, Doing::showing), Orb::Badge::Kind::symbol, Icon::pencil},
        {"acting: searching", look(Phase::acting, 0, Doing::searching), Orb::Badge::Kind::symbol, Icon::search},
        {"acting: running", look(Phase::acting, 0, Doing::running), Orb::Badge::Kind::symbol, Icon::terminal},
        {"acting: waiting", look(Phase::acting, 0, Doing::waiting), Orb::Badge::Kind::symbol, Icon::hourglass},
    };
    for (const Case& c : cases) {
        const Orb::Badge badge = c.look.orb().badge();
        EXPECT_EQ(badge.kind, c.kind) << c.what;
        if (c.icon)
            EXPECT_EQ(badge.icon, *c.icon) << c.what;
        // The dark plate is drawn exactly when there is a badge.
        const QRgb plate = at(draw(c.look), onPlate);
        // Comparing the two booleans checks both ways: a badge without its plate fails, and so
        // does a plate without a badge. Alpha is tested too, because near() ignores it.
        EXPECT_EQ(qAlpha(plate) == 255 && near(plate, dark), c.kind != Orb::Badge::Kind::none)
            << c.what << ": " << QColor::fromRgba(plate).name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(look(Phase::off, 0, {}, Ending::done).orb().badge().colour, Palette::green());
    EXPECT_EQ(look(Phase::off, 0, {}, Ending::failed).orb().badge().colour, Palette::red());
}

TEST(Orb, TheUpdateMarkShowsOnlyWhileOff) {
    // Drawn with the face picture, as are the two looks without a mark below, so the probes read
    // what really lies at that spot.
    const QImage off = draw(look(Phase::off, 0, {}, {}, true), 4, Assets::face());
    EXPECT_TRUE(near(at(off, onMark), gold)) << "gold middle";
    // The probe sits at (42, 12.5), left of the mark's middle, with a wider tolerance than the
    // middle's.
    EXPECT_TRUE(near(at(off, onMark - QPointF(5.5, 0)), dark, 20)) << "a dark border inside its edge";
    const QImage listening = draw(look(Phase::listening, 0, {}, {}, true), 4, Assets::face());
    EXPECT_FALSE(near(at(listening, onMark), gold)) << "gone as soon as listening starts";
    EXPECT_FALSE(near(at(draw(look(Phase::off), 4, Assets::face()), onMark), gold)) << "no offer, no mark";
}

TEST(Orb, ThePictureIsGreyedWhileOffAndTheOrbDrawsWithoutIt) {
    ASSERT_NE(Assets::face(), nullptr) << "the face picture ships with the program";
    // Finds the most saturated of the sampled pixels, so a low result means no sample is
    // colourful, and a high one needs only one that is. Pixels 60 to 180 are points 15 to 45; the
    // corners of that square are about 21 points from the centre, inside the listening ring, so
    // the ring's gold cannot stand in for the picture's colour. The picture is faded while off, so
    // its pixels are unpremultiplied first.
    auto saturation = [](const QImage& image) {
        double most = 0;
        for (int y = 60; y < 180; y += 3)
            for (int x = 60; x < 180; x += 3)
                most = std::max(most, double(QColor::fromRgba(qUnpremultiply(image.pixel(x, y))).hsvSaturationF()));
        return most;
    };
    EXPECT_LT(saturation(orbAlone(look(Phase::off), Assets::face())), 0.2);
    EXPECT_GT(saturation(orbAlone(look(Phase::listening), Assets::face())), 0.6);
    // An opacity of 0.8 is an alpha of 204, read inside the picture above its middle.
    EXPECT_NEAR(qAlpha(at(orbAlone(look(Phase::off), Assets::face()), QPointF(30, 22))), 0.8 * 255, 3) << "faded";
    // Without the picture the ring and the badge still draw.
    const QImage bare = draw(look(Phase::hearing, 1, {}, Ending::done));
    EXPECT_NEAR(ringWidth(bare), 5, 0.5);
    EXPECT_TRUE(near(at(bare, onPlate), dark));
    // Nothing is drawn in place of the picture, so the middle stays fully clear.
    EXPECT_EQ(qAlpha(at(bare, QPointF(30, 30))), 0) << "no picture in the middle";
}

TEST(Orb, TheArcAndTheDotsRunOnTheirPeriods) {
    // The slow arc reaches 90 degrees in 0.4 s, a full turn in 1.6 s; with true it runs twice as
    // fast. After 0.6 s the fast one has gone 270 degrees, which is returned as -90, the same
    // direction on the circle.
    EXPECT_DOUBLE_EQ(Orb::arcAngle(0, false), 0);
    EXPECT_DOUBLE_EQ(Orb::arcAngle(0.4, false), 90);
    EXPECT_DOUBLE_EQ(Orb::arcAngle(0.2, true), 90);
    EXPECT_NEAR(Orb::arcAngle(0.6, true), -90, 1e-9) << "the IEEE remainder runs from -180 to 180";
    EXPECT_NEAR(Orb::arcAngle(1.2, false), -90, 1e-9);
    const double crest = M_PI / 12; // sin(6 t) = 1
    EXPECT_NEAR(Orb::dotOpacity(crest, 0), 1, 1e-9);
    // Each dot trails the one before it by 0.9 radians, so the second stands at about 0.74 while
    // the first is at its crest.
    EXPECT_NEAR(Orb::dotOpacity(crest, 1), 0.3 + 0.7 * std::sin(M_PI / 2 - 0.9), 1e-9);
    // The sine is -1 here, and 0.3 + 0.7 x -1 would be -0.4; the opacity is expected to stop at
    // 0.3 instead.
    EXPECT_NEAR(Orb::dotOpacity(crest + M_PI / 6, 0), 0.3, 1e-9) << "the trough";
    // Tells which phases need frames for as long as they last. Hearing is not one of them: its
    // ring moves only while easing to a new level.
    struct Case {
        Phase phase;
        bool moves;
    } cases[] = {{Phase::off, false},      {Phase::preparing, true}, {Phase::listening, false},
                 {Phase::hearing, false}, {Phase::thinking, true},  {Phase::acting, true}};
    for (const Case& c : cases)
        EXPECT_EQ(look(c.phase).orb().moves(), c.moves) << int(c.phase);
}

// The level changes with the voice a few times a second: only frames that look different from
// the shown one are drawn, and the ring's last step always is.
TEST(Orb, AChangeOfLevelDrawsOnlyTheFramesThatLookDifferent) {
    auto clock = std::make_shared<test::ManualClock>();
    FaceView view(clock, {});
    struct Case {
        float from, to;
        bool skips; // one step of the level moves the ring little at the end of its ease
    } cases[] = {{0.2f, 0.4f, true}, {0.4f, 1.0f, false}, {1.0f, 0.0f, false}, {0.8f, 0.6f, true}};
    std::vector<QImage> frames; // each drawn frame of all eases, pictured in a row
    for (const Case& c : cases) {
        // Each case first comes to rest at its starting level. A second is far longer than the
        // ease, so the picture taken next is a still one, whatever the case before left behind.
        view.setLook(look(Phase::hearing, c.from));
        clock->advance(1s);
        view.tick();
        // The key changes whenever the picture is replaced or altered, even by one with equal
        // pixels, so it counts drawings and not visible differences.
        const qint64 shown = view.drawing().picture.cacheKey();
        view.setLook(look(Phase::hearing, c.to));
        EXPECT_EQ(view.drawing().picture.cacheKey(), shown) << c.to << ": the ring starts where it is";
        EXPECT_TRUE(view.ticking());
        int ticks = 0, drawn = 0;
        qint64 last = shown;
        // The limit of 100 ticks, 3.3 s of clock time, lets a timer that never stops fail the
        // check after the loop instead of hanging the test.
        while (view.ticking() && ticks < 100) {
            clock->advance(33ms);
            view.tick();
            ++ticks;
            if (const qint64 key = view.drawing().picture.cacheKey(); key != last) {
                ++drawn;
                last = key;
                frames.push_back(view.drawing().picture);
            }
        }
        EXPECT_FALSE(view.ticking()) << c.to;
        EXPECT_GE(drawn, 1) << c.to;
        // From 0.2 to 0.4 the ring grows only from 2.6 to 3.2 points, so some ticks must go
        // undrawn. For the larger changes no tick count is demanded.
        if (c.skips)
            EXPECT_LT(drawn, ticks) << c.to << ": a step under a quarter of a pixel is not drawn";
        const double rest = 2 + 3 * double(c.to);
        EXPECT_NEAR(view.ring(), rest, 1e-6);
        // Draws the resting face afresh and compares pixels. This catches a skipped last step,
        // which would leave the shown ring slightly short of its final width though ring() reports
        // it rightly.
        const FaceDrawing still = FaceDrawing::make(look(Phase::hearing, c.to), view.now(), rest, 1, true, nullptr,
                                                    view.devicePixelRatioF());
        EXPECT_EQ(view.drawing().picture, still.picture) << c.to << ": the face ends on the ring at rest";
    }
    QImage row(QSize(60 * int(frames.size()), 60), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::white);
    QPainter painter(&row);
    for (std::size_t i = 0; i < frames.size(); ++i)
        painter.drawImage(QPointF(60.0 * double(i), 0), frames[i]);
    painter.end();
    ASSERT_TRUE(row.save(test::picturePath("presence-orb-level-eases")));
    // A change of phase is drawn at once.
    const qint64 hearing = view.drawing().picture.cacheKey();
    // Neither the clock nor a tick comes in between, so setLook itself must have drawn the new
    // picture.
    view.setLook(look(Phase::listening, 0.8f));
    EXPECT_NE(view.drawing().picture.cacheKey(), hearing);
}

TEST(Orb, TheFaceRedrawsOnlyWhileSomethingMoves) {
    auto clock = std::make_shared<test::ManualClock>();
    FaceView view(clock, {});
    EXPECT_FALSE(view.ticking()) << "off costs nothing";
    view.setLook(look(Phase::listening));
    EXPECT_FALSE(view.ticking()) << "a new phase draws once";
    // The ring starts from listening's 2 points and heads for 2 + 3 x 0.4 = 3.2.
    view.setLook(look(Phase::hearing, 0.4f));
    EXPECT_TRUE(view.ticking()) << "the ring eases to the new level";
    clock->advance(75ms);
    // Read in mid-ease with no tick by the test, so the width follows the clock and not the last
    // drawn frame.
    EXPECT_NEAR(view.ring(), 2 + 3 * 0.4, 0.5);
    EXPECT_GT(view.ring(), 2.2);
    clock->advance(100ms);
    // By now 175 ms have passed since the change of level and the ease is over, so this tick finds
    // nothing left to move.
    view.tick();
    EXPECT_NEAR(view.ring(), 3.2, 1e-6);
    EXPECT_FALSE(view.ticking()) << "at rest again";
    view.setLook(look(Phase::thinking));
    EXPECT_TRUE(view.ticking()) << "the dots and the arc";
    const auto first = view.drawing().picture;
    clock->advance(200ms);
    view.tick();
    EXPECT_NE(view.drawing().picture, first) << "the timeline moved them";
    // Leaving a moving phase stops the timer within setLook, without waiting for another tick.
    view.setLook(look(Phase::off));
    EXPECT_FALSE(view.ticking());
    // The squeeze: to 0.9 in 0.1 s, then back on a spring.
    view.puff();
    EXPECT_TRUE(view.ticking());
    clock->advance(100ms);
    view.tick();
    EXPECT_NEAR(view.scale(), 0.9, 1e-6);
    clock->advance(60ms);
    // On the way back 60 ms after the squeeze's deepest point. Only a lower bound is set, as the
    // exact value depends on the spring.
    EXPECT_GT(view.scale(), 0.92);
    clock->advance(2s);
    view.tick();
    // Exactly 1, not merely close to it, so no trace of the spring is left in the face's size when
    // the timer stops.
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    EXPECT_FALSE(view.ticking());
}
