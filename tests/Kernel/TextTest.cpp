#include "Kernel/Text.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// A base with its combining mark and a surrogate pair are one character each.
TEST(Text, CountsAndKeepsTheLastUserPerceivedCharacters) {
    const QString accented = QString::fromUtf8("e\xCC\x81");     // e + combining acute
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString text = QStringLiteral("ab") + accented + emoji + QStringLiteral("c");
    EXPECT_EQ(characterCount(QString()), 0);
    EXPECT_EQ(characterCount(text), 5);
    EXPECT_EQ(characterCount(accented.repeated(3)), 3);

    EXPECT_EQ(lastCharacters(text, 0), QString());
    EXPECT_EQ(lastCharacters(text, 1), QStringLiteral("c"));
    EXPECT_EQ(lastCharacters(text, 2), emoji + QStringLiteral("c"));
    EXPECT_EQ(lastCharacters(text, 3), accented + emoji + QStringLiteral("c"));
    EXPECT_EQ(lastCharacters(text, 5), text);
    EXPECT_EQ(lastCharacters(text, 50), text);
    EXPECT_EQ(lastCharacters(QString(), 3), QString());
}

} // namespace
} // namespace tuvela

TEST(Text, OneLineJoinsAtEveryKindOfLineBreak) {
    using tuvela::oneLine;
    EXPECT_EQ(oneLine(QStringLiteral("a\nb\rc\r\nd\x0b" "e\x0c" "f") + QChar(0x85) + "g" + QChar(0x2028) + "h" + QChar(0x2029) + "i"),
              QStringLiteral("a b c d e f g h i"));
    EXPECT_EQ(oneLine(QStringLiteral("a\r\n\nb"), u"\\n"), QStringLiteral("a\\n\\nb"));
    EXPECT_EQ(oneLine(QStringLiteral("tab\tstays")), QStringLiteral("tab\tstays"));
}
