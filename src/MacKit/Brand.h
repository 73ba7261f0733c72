#pragma once

#include <QColor>
#include <QString>

namespace tuvela {

// The product's two colours and the named ink colours.
namespace Brand {

QColor gold();
QColor dark();
// Exact lower-case names; anything else, "gold" included, is gold.
QColor colour(const QString& name);

} // namespace Brand

} // namespace tuvela
