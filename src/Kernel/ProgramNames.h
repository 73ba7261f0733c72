#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela::ProgramNames {

// The element of `names` that the spoken program name means: equal after normalizing, an alias,
// or the closest transliteration within about a quarter of its length.
std::optional<QString> find(const QString& name, const QStringList& names);

// Edit distance counted in user-perceived characters.
int levenshtein(const QString& a, const QString& b);

} // namespace tuvela::ProgramNames
