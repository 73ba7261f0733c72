#include "Updates/Report.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

TEST(Report, BodyLayout) {
    QByteArray body = Report::text({{"Версія", "1.2.3"}, {"Робить", "Codex\nна box"}}, "", "line\n");
    EXPECT_EQ(body, QByteArray("Версія: 1.2.3\nРобить: Codex на box\n\n# Журнал\nline\n"));

    QString wishes = "ж" + QString(19999, u'ї');
    EXPECT_TRUE(Report::text({}, wishes, "").contains(wishes.toUtf8()));
    QString longer = "щ" + wishes;
    QByteArray cut = Report::text({}, longer, "");
    EXPECT_TRUE(cut.contains(wishes.toUtf8() + "\n\n# Журнал\n"));
    EXPECT_FALSE(cut.contains("щ"));
    // A cluster (a letter with its combining mark) is one character and never split.
    QString combined = QString("е\u0301") + QString(19999, u'a');
    EXPECT_TRUE(Report::text({}, "x" + combined, "").contains(combined.toUtf8()));
}

TEST(Report, LogTailStartsAtALine) {
    QByteArray exact(400000, 'a');
    EXPECT_TRUE(Report::text({}, "", exact).endsWith("# Журнал\n" + exact));
    QByteArray longer = "b" + QByteArray(100, 'c') + "\n" + QByteArray(399899, 'd');
    ASSERT_EQ(longer.size(), 400001);
    EXPECT_TRUE(Report::text({}, "", longer).endsWith("# Журнал\n" + QByteArray(399899, 'd')));
    QByteArray noBreak(400001, 'e');
    EXPECT_TRUE(Report::text({}, "", noBreak).endsWith("# Журнал\n" + QByteArray(400000, 'e')));
}

TEST(Report, Numbers) {
    EXPECT_EQ(Report::number("  42\n", 200), QString("42"));
    EXPECT_EQ(Report::number("١٢", 200), QString("١٢"));
    EXPECT_EQ(Report::number("1234567890", 200), std::nullopt);
    EXPECT_EQ(Report::number("42", 201), std::nullopt);
    EXPECT_EQ(Report::number("", 200), std::nullopt);
    EXPECT_EQ(Report::number("4x", 200), std::nullopt);
}

} // namespace
} // namespace tuvela
