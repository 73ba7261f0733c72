/*
 * Checks how token counts become the lines of the usage tab and which of its tables hold rows as
 * the ledger grows. The first test hands single entries straight to UsageTab::taken. The second
 * fills a Usage around one fixed moment, puts its 1-day and 30-day lists into Facts and reads the
 * result back through UsageTab::view.
 */
#include "Printers.h"
#include "Tuvela/SettingsWindow/Model/UsageTab.h"

#include <gtest/gtest.h>

#include <limits>

namespace tuvela {
namespace {

// The shown sum is input plus cached, and the percentage is the cached part of that sum: 300 + 700
// = 1000 and 700 / 1000 = 70 %. The third number stands in its own column and stays out of both. A
// zero sum gives 0 % and must not divide.
TEST(UsageTab, Lines) {
    struct Case {
        Tokens tokens;
        UsageLine line;
    };
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const QList<Case> cases{
        {{300, 700, 50}, {"m", "1 тис", "70 %", "50"}},
        {{0, 0, 12}, {"m", "0", "0 %", "12"}},
        {{0, 1, 0}, {"m", "1", "100 %", "0"}},
        {{2, 1, 0}, {"m", "3", "33 %", "0"}},
        {{12'345, 0, 2'300'000}, {"m", "12,3 тис", "0 %", "2,3 млн"}},
        // Sums that would overflow stay at the top of the range.
        {{most, most, 0}, {"m", Usage::shortText(most), "50 %", "0"}},
    };
    for (const Case& c : cases) {
        const QList<UsageLine> lines = UsageTab::taken({{"m", c.tokens}});
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], c.line) << c.tokens.input << " " << c.tokens.cached;
    }
}

TEST(UsageTab, SectionsFollowTheLedger) {
    const QDateTime now(QDate(2026, 12, 26), QTime(12, 0));
    Usage usage;
    Facts facts;
    EXPECT_TRUE(UsageTab::view(facts).nothing);

    // Three days back is outside the 1-day list but inside the 30-day one, so one table fills
    // while the other stays empty.
    usage.add(Tokens(100, 0, 5), "earlier", now.addDays(-3));
    facts.today = usage.models(1, now);
    facts.month = usage.models(30, now);
    UsageView view = UsageTab::view(facts);
    EXPECT_FALSE(view.nothing);
    EXPECT_TRUE(view.today.isEmpty()) << "only earlier days: the 30-day table alone";
    ASSERT_EQ(view.month.size(), 1);

    usage.add(Tokens(50, 0, 50), "b-model", now);
    usage.add(Tokens(50, 0, 50), "a-model", now);
    usage.add(Tokens(900, 0, 0), "big", now);
    facts.today = usage.models(1, now);
    facts.month = usage.models(30, now);
    view = UsageTab::view(facts);
    QStringList order;
    for (const UsageLine& line : view.today)
        order << line.model;
    // The biggest first; between equal totals the later name first.
    EXPECT_EQ(order, QStringList({"big", "b-model", "a-model"}));
    // The 30-day table holds today's three models and the one from three days back: 3 + 1.
    EXPECT_EQ(view.month.size(), 4);
}

} // namespace
} // namespace tuvela
