#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tuvela {

// How hard the model thinks; stored as its text value.
enum class Effort { low, medium, high, xhigh };

QList<Effort> allEfforts();
QString text(Effort effort);
QString title(Effort effort);
// Exactly one of the four text values (letter case counts); nothing otherwise.
std::optional<Effort> effortFrom(const QString& text);

} // namespace tuvela
