/*
 * Checks that the pictures and the icon font can be loaded by the running program: known pictures
 * have the expected size and mask flag, unknown names give an empty result, and each listed icon
 * both exists in the font and draws something plausible.
 */
#include "Tuvela/Presence/Assets.h"
#include "Tuvela/Presence/Icons.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace tuvela;

TEST(Assets, ThePicturesShipWithTheProgram) {
    ASSERT_NE(Assets::face(), nullptr);
    EXPECT_EQ(Assets::face()->deviceIndependentSize(), QSizeF(40, 40)) << "drawn at 40 x 40 points";
    ASSERT_TRUE(Assets::tray().has_value());
    EXPECT_TRUE(Assets::tray()->isMask()) << "a template the tray may recolour";
    EXPECT_FALSE(Assets::load(QStringLiteral("no-such-picture")).has_value());
    EXPECT_FALSE(Assets::load(QStringLiteral("no-such-picture"), true).has_value());
    // The caller owns the returned tray item, hence the unique_ptr.
    std::unique_ptr<QSystemTrayIcon> item(Assets::trayItem());
    EXPECT_EQ(item->toolTip(), QStringLiteral("Тувела"));
    EXPECT_FALSE(item->icon().isNull());
}

TEST(Assets, EverySymbolIsInTheIconFont) {
    ASSERT_TRUE(Icons::available());
    const QFontMetricsF metrics(Icons::font(24));
    // The list is written by hand, so a new icon is checked once it is added here.
    for (Icon icon : {Icon::open, Icon::click, Icon::keyboard, Icon::pencil, Icon::search, Icon::terminal,
                      Icon::hourglass, Icon::check, Icon::cross, Icon::ear, Icon::settings, Icon::wish, Icon::stop,
                      Icon::copy, Icon::waveform}) {
        EXPECT_TRUE(metrics.inFont(Icons::glyph(icon))) << int(icon);
        // A real symbol, not an empty box: some of its square is inked, not all.
        const QImage image = Icons::image(icon, 24, Qt::white);
        // A pixel counts when it is more than half opaque. Of 576 pixels, 21 to 431 must count, so
        // a blank glyph and a filled square both fail.
        int inked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                inked += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << int(icon);
        EXPECT_LT(inked, 24 * 24 * 3 / 4) << int(icon);
    }
}
