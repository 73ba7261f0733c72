#pragma once

#include <QString>
#include <QStringList>

namespace tuvela {

// One address-book entry as the people hint needs it.
struct Contact {
    // Given and family name, or a nickname or organisation when both are empty; never empty.
    QString name;
    // The nickname and then the organisation, each only when not empty.
    QStringList other;
    // Display strings, in the card's order.
    QStringList phones;

    bool operator==(const Contact&) const = default;
};

} // namespace tuvela
