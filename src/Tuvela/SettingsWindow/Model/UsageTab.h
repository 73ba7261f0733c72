#pragma once

#include "Tuvela/SettingsWindow/Model/Facts.h"

namespace tuvela {

// One model's line of a token table: tokens in, the share of them served from the cache, out.
struct UsageLine {
    QString model;
    QString taken;
    QString cached;
    QString given;
    bool operator==(const UsageLine&) const = default;
};

struct UsageView {
    bool nothing = true; // nothing spent in 30 days
    QList<UsageLine> today;
    QList<UsageLine> month;
    bool operator==(const UsageView&) const = default;
};

namespace UsageTab {

QList<UsageLine> taken(const QList<Usage::Sum>& sums);
UsageView view(const Facts& facts);

} // namespace UsageTab

} // namespace tuvela
