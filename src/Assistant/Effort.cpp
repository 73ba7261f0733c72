/*
 * Lists the four effort levels, gives each a text value and a Ukrainian title, and turns a text
 * value back into its level.
 */
#include "Assistant/Effort.h"

namespace tuvela {

QList<Effort> allEfforts() { return {Effort::low, Effort::medium, Effort::high, Effort::xhigh}; }

QString text(Effort effort) {
    switch (effort) {
    case Effort::low: return QStringLiteral("low");
    case Effort::medium: return QStringLiteral("medium");
    case Effort::high: return QStringLiteral("high");
    case Effort::xhigh: return QStringLiteral("xhigh");
    }
    return {};
}

QString title(Effort effort) {
    switch (effort) {
    case Effort::low: return QStringLiteral("Швидко");
    case Effort::medium: return QStringLiteral("Середньо");
    case Effort::high: return QStringLiteral("Глибоко");
    case Effort::xhigh: return QStringLiteral("Дуже глибоко");
    }
    return {};
}

std::optional<Effort> effortFrom(const QString& value) {
    // Searches through `text` instead of a second table, so a new level can be read back only once
    // both `allEfforts` and `text` know it.
    for (Effort effort : allEfforts())
        if (text(effort) == value)
            return effort;
    return std::nullopt;
}

} // namespace tuvela
