/*
 * Checks the text and frame comparisons used to confirm that typing arrived: holdsText looks for
 * the typed text in a field's value, flatText evens out white space, and meets tells whether two
 * frames touch.
 */
#include "Hands/FieldCheck.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// Whether a field's value holds what was typed, over the kinds of text a field shows it in.
TEST(FieldCheck, TheTypedTextIsFoundAsTheOwnerSeesIt) {
    struct Case {
        const char* what;
        QString value;
        QString text;
        bool holds;
    };
    // Differences in white space or in how a letter is composed do not count, but a match may not
    // cut through a character: a bare hand is not found in a hand with a skin tone.
    const Case cases[] = {
        {"wrapped and indented", "two\n   words", "two words", true},
        {"a no-break space in the text", "ціна 5 грн", QString::fromUtf8("ціна 5\u00a0грн"), true},
        {"a no-break space in the field", QString::fromUtf8("ціна 5\u00a0грн"), "ціна 5 грн", true},
        {"a line separator", QString::fromUtf8("рядок\u2028другий"), "рядок другий", true},
        {"a narrow no-break space and a tab", QString::fromUtf8("п'ять\u202f—\t№1"), QString::fromUtf8("п'ять — №1"), true},
        {"an emoji", QString::fromUtf8("привіт 👋🏽 друже"), QString::fromUtf8("👋🏽 друже"), true},
        {"half of an emoji with its skin tone", QString::fromUtf8("👋🏽"), QString::fromUtf8("👋"), false},
        {"half of a flag", QString::fromUtf8("🇺🇦"), QString::fromUtf8("🇺"), false},
        {"decomposed in the field", QString::fromUtf8("caf\u0065\u0301 й"), QString::fromUtf8("café й"), true},
        {"a letter without its mark", QString::fromUtf8("ḁ̈x"), "ax", false},
        {"a base letter of a marked one", QString::fromUtf8("e\u0301"), "e", false},
        {"another text", "hello", "help", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holdsText(c.value, c.text), c.holds) << c.what;
    // The outer spaces go, and the paragraph and line separators between the letters become one
    // space.
    EXPECT_EQ(flatText(QString::fromUtf8("\u00a0 a\u2029\u2028b \u3000")), "a b");
}

TEST(FieldCheck, FramesThatTouchMeet) {
    // Spans 10 to 110 across and 10 to 30 down, so a frame starting at 111 or 31 leaves a gap.
    // QRectF::intersects says no to frames that just share an edge, so it cannot stand in for
    // meets.
    const QRectF r(10, 10, 100, 20);
    EXPECT_TRUE(meets(r, QRectF(50, 15, 10, 10)));   // inside
    EXPECT_TRUE(meets(r, QRectF(110, 10, 50, 20)));  // edge to edge on the right
    EXPECT_TRUE(meets(r, QRectF(10, 30, 100, 20)));  // edge to edge below
    EXPECT_TRUE(meets(r, QRectF(110, 30, 5, 5)));    // corner to corner
    EXPECT_FALSE(meets(r, QRectF(111, 10, 50, 20)));
    EXPECT_FALSE(meets(r, QRectF(10, 31, 100, 20)));
}

} // namespace
} // namespace tuvela
