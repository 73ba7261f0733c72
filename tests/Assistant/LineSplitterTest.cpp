/*
 * Checks how streamed text is turned into lines: feed returns the lines that a chunk completes,
 * and flush hands over the unfinished rest. Text without a line feed stays in the splitter between
 * calls, so each test and each table case starts with a new one. The first tests fix exact results
 * for chosen chunks; the last compares the uncut text with its splits into three chunks.
 */
#include "Assistant/LineSplitter.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// Angle brackets keep empty lines and outer spaces visible in a failure message: an empty line and
// "a" print as <> <a>.
std::string show(const QStringList& lines) {
    QStringList quoted;
    for (const QString& line : lines)
        quoted << '<' + line + '>';
    return quoted.join(' ').toStdString();
}

TEST(LineSplitterTest, LinesCompleteAcrossChunks) {
    LineSplitter splitter;
    EXPECT_EQ(splitter.feed("click 1"), QStringList{});
    EXPECT_EQ(splitter.feed("2\ntype \"Прив"), QStringList{"click 12"});
    EXPECT_EQ(splitter.feed(QString::fromUtf8("іт\"\nsay ok\nwa")),
              (QStringList{QString::fromUtf8("type \"Привіт\""), "say ok"}));
    EXPECT_EQ(splitter.feed("it 500"), QStringList{});
    EXPECT_EQ(splitter.flush(), QString("wait 500"));
    // The first flush emptied the splitter, so the second gives nullopt, not an empty string.
    EXPECT_EQ(splitter.flush(), std::nullopt);
    EXPECT_EQ(splitter.feed("next\n"), QStringList{"next"}); // nothing of the flushed rest is left
}

TEST(LineSplitterTest, BlankLinesAndCarriageReturns) {
    LineSplitter splitter;
    EXPECT_EQ(splitter.feed("\n\n"), (QStringList{"", ""}));
    // Only the line feed ends a line: the carriage return stays as the last character of "a\r",
    // and "c" waits for more.
    EXPECT_EQ(splitter.feed("a\r\nb\n\nc"), (QStringList{"a\r", "b", ""}));
    EXPECT_EQ(splitter.feed("\r"), QStringList{});
    EXPECT_EQ(splitter.flush(), QString("c\r"));
}

TEST(LineSplitterTest, FlushKeepsTheRestAsItStoodOrGivesNothingForWhiteSpace) {
    struct Case {
        QString stream;
        std::optional<QString> rest;
    };
    const QList<Case> cases{
        {"say hi\n  done  ", QString("  done  ")},
        {"say hi\n", std::nullopt},
        {"say hi\n \t\r ", std::nullopt},
        {QString::fromUtf8("\u00a0\u3000\u2028"), std::nullopt},
        {"", std::nullopt},
        {" \tx", QString(" \tx")},
    };
    for (const auto& c : cases) {
        LineSplitter splitter;
        splitter.feed(c.stream);
        EXPECT_EQ(splitter.flush(), c.rest) << c.stream.toStdString();
    }
}

// However the stream is cut into chunks (inside a word, a surrogate pair, a CR LF or between two
// line feeds), the lines and the rest are those of the whole text.
TEST(LineSplitterTest, CuttingTheStreamAnywhereGivesTheSameLines) {
    const QString text = QString::fromUtf8("\nclick 12\ntype \"Привіт 😀\"\r\n\n\nsay done\n  last");
    auto split = [](const QStringList& chunks) {
        LineSplitter splitter;
        QStringList lines;
        for (const QString& chunk : chunks)
            lines += splitter.feed(chunk);
        return std::make_pair(lines, splitter.flush());
    };
    const auto whole = split({text});
    // The uncut result is pinned first; otherwise the loops could pass with every split wrong in
    // the same way.
    ASSERT_EQ(whole.first, (QStringList{"", "click 12", QString::fromUtf8("type \"Привіт 😀\"\r"), "", "", "say done"}));
    ASSERT_EQ(whole.second, QString("  last"));
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // Starting j at i lets the middle chunk be empty. For i = 2 and j = 5 the chunks are
        // "\nc", "lic" and the remainder.
        for (qsizetype j = i; j <= text.size(); ++j) {
            const auto cut = split({text.left(i), text.mid(i, j - i), text.mid(j)});
            ASSERT_EQ(cut.first, whole.first) << "cut at " << i << " and " << j << ": " << show(cut.first);
            ASSERT_EQ(cut.second, whole.second) << "cut at " << i << " and " << j;
        }
    }
}

} // namespace
} // namespace tuvela
