/*
 * Checks how a note's text is written out over time and how large its card becomes. A Writing is
 * built from a styled text and a rectangle and then asked for its state at chosen elapsed seconds,
 * so these tests need no running clock. The size test compares noteSize with measure at the widths
 * 420, 600 and 800.
 */
#include "MacKit/overlays/MarksOverlay.h"
#include "MacKit/overlays/Writing.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace tuvela;

TEST(Writing, WritesSixtyCharactersASecondForAtMostOnePointFour) {
    // 30 characters take 30 / 60 = 0.5 s. 200 would take 3.33 s and are cut to 1.4 s, the limit
    // that 84 characters reach.
    EXPECT_DOUBLE_EQ(Writing::duration(QString(30, 'a')), 0.5);
    EXPECT_DOUBLE_EQ(Writing::duration(QString(200, 'a')), 1.4);
    EXPECT_DOUBLE_EQ(Writing::duration(QString()), 0);
}

TEST(Writing, RevealsGlyphsAndShrinksThePenDot) {
    const QString text(30, 'x');
    const NoteText styled = noteText(text, 20, Qt::white);
    const Writing writing(styled, QRectF(0, 0, 500, 200), 10.0);
    ASSERT_DOUBLE_EQ(writing.time(), 0.5);
    ASSERT_EQ(writing.glyphs(), 30);
    const double dot = 0.7 * 20;
    struct Case {
        double elapsed;
        int shown;
        double dot;
        bool finished;
    };
    // Half the time shows 0.25 * 60 = 15 glyphs. The dot keeps its full size until 0.5 s and then
    // shrinks over 0.25 s, so 0.625 s gives half. At 0.75 s it is already 0, yet the writing
    // counts as finished only after that moment.
    const Case cases[] = {
        {0, 0, dot, false},         {0.25, 15, dot, false}, {0.5, 30, dot, false},
        {0.625, 30, dot / 2, false}, {0.75, 30, 0, false},  {0.76, 30, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writing.shown(c.elapsed), c.shown) << c.elapsed;
        EXPECT_NEAR(writing.dot(c.elapsed), c.dot, 1e-9) << c.elapsed;
        EXPECT_EQ(writing.finished(c.elapsed), c.finished) << c.elapsed;
    }
    // The dot runs along the line: to the right of the glyphs written so far.
    EXPECT_LT(writing.pen(0.1).x(), writing.pen(0.3).x());
    EXPECT_NEAR(writing.pen(0).x(), 18 + 3 + dot / 2, 1);

    // An empty note has no glyphs and no dot.
    const Writing empty(noteText({}, 20, Qt::white), QRectF(0, 0, 200, 80), 0);
    EXPECT_EQ(empty.shown(0.01), 0);
    EXPECT_EQ(empty.dot(0.01), 0);
    EXPECT_TRUE(empty.finished(0.3));
}

// The glyphs are what the owner sees: an emoji, a flag and a letter with its accent are one
// each, and a half-shown note never cuts one in two.
TEST(Writing, GlyphsAreTheCharactersTheOwnerSees) {
    struct Case {
        QString text;
        int glyphs;
    } cases[] = {
        {QString::fromUtf8("ab"), 2},
        {QString::fromUtf8("👍"), 1},
        {QString::fromUtf8("é́x"), 2},
        {QString::fromUtf8("🇺🇦 С"), 3},
        {QString::fromUtf8("👍👍👍👍"), 4},
    };
    for (const Case& c : cases) {
        const Writing writing(noteText(c.text, 20, Qt::white), QRectF(0, 0, 500, 200), 0);
        EXPECT_EQ(writing.glyphs(), c.glyphs) << c.text.toStdString();
        EXPECT_EQ(writing.shown(writing.time() + 1), c.glyphs) << c.text.toStdString();
        // The integer division rounds down, so a glyph still being written is not shown: 1 gives 0
        // and 3 give 1. The shortest texts are sampled at 0.025 s.
        EXPECT_EQ(writing.shown(std::max(writing.time(), 0.05) / 2), c.glyphs / 2) << c.text.toStdString();
    }
}

TEST(Writing, NoteSizeGrowsWiderForLongTexts) {
    const NoteText one = noteText(QStringLiteral("Тут"), 20, Qt::white);
    const QSizeF line = measure(one, 420);
    EXPECT_EQ(noteSize(QStringLiteral("Тут"), 20), QSizeF(std::ceil(line.width()) + 44, std::ceil(line.height()) + 32));
    EXPECT_EQ(MarksOverlay::noteSize(QStringLiteral("Тут"), 20), noteSize(QStringLiteral("Тут"), 20));

    QString paragraph;
    for (int i = 0; i < 60; ++i)
        paragraph += QStringLiteral("слово за словом ");
    const NoteText longText = noteText(paragraph, 20, Qt::white);
    // The paragraph must be too tall at 420, or the wider widths below would not be tried.
    ASSERT_GE(measure(longText, 420).height(), 420);
    const QSizeF wide = measure(longText, 600);
    const QSizeF size = noteSize(paragraph, 20);
    // The font's metrics decide whether 600 is wide enough, so both outcomes are accepted.
    if (wide.height() < 420)
        EXPECT_EQ(size.height(), std::ceil(wide.height()) + 32);
    else
        EXPECT_EQ(size.height(), std::ceil(measure(longText, 800).height()) + 32);
    EXPECT_GT(size.width(), 420 + 44);
    EXPECT_LE(size.width(), 800 + 44);

    // Far too long for any width: measured at 800, whatever its height.
    const QString huge = paragraph.repeated(4);
    const QSizeF hugeSize = noteSize(huge, 20);
    EXPECT_EQ(hugeSize.height(), std::ceil(measure(noteText(huge, 20, Qt::white), 800).height()) + 32);
}
