/*
 * Turns summed token counts into the text lines of a usage table. view passes the sums of the day
 * and the month to taken, which shows input and cached tokens as one figure and has share work out
 * the cached part.
 */
#include "Tuvela/SettingsWindow/Model/UsageTab.h"

#include <cmath>
#include <limits>

namespace tuvela::UsageTab {

namespace {

// Stops at the largest value instead of overflowing; b must not be negative, or the subtraction
// would overflow in turn.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// The whole percent of the cached tokens among all that went in, rounded down; a sum below 2
// counts as 1.
std::int64_t share(std::int64_t cached, std::int64_t input) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Integers serve while neither the sum nor cached * 100 can overflow: input 90 and cached 30
    // give 3000 / 120, so 25.
    if (input <= most - cached && cached <= most / 100) {
        const std::int64_t whole = input + cached;
        return cached * 100 / (whole < 2 ? 1 : whole);
    }
    const long double whole = static_cast<long double>(input) + static_cast<long double>(cached);
    return static_cast<std::int64_t>(std::floor(static_cast<long double>(cached) * 100 / whole));
}

} // namespace

QList<UsageLine> taken(const QList<Usage::Sum>& sums) {
    QList<UsageLine> lines;
    for (const Usage::Sum& sum : sums) {
        const std::int64_t in = plus(sum.tokens.input, sum.tokens.cached);
        lines.append({sum.model, Usage::shortText(in),
                      QString::number(share(sum.tokens.cached, sum.tokens.input)) + QStringLiteral(" %"),
                      Usage::shortText(sum.tokens.output)});
    }
    return lines;
}

UsageView view(const Facts& facts) {
    UsageView view;
    // An empty month leaves today's list empty too.
    view.nothing = facts.month.isEmpty();
    if (view.nothing)
        return view;
    view.today = taken(facts.today);
    view.month = taken(facts.month);
    return view;
}

} // namespace tuvela::UsageTab
