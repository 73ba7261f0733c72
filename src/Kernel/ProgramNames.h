#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela::ProgramNames {

// The menu categories of each program name ("WebBrowser", "Calculator", ...), where known.
using Categories = QHash<QString, QStringList>;

// The element of `names` that the spoken program name means: equal after normalizing, an alias,
// or the closest transliteration within about a quarter of its length. An alias of a kind of
// program ("хром", "калькулятор", "термінал", "нотатки") that is not installed by that name
// means the first of `names` whose categories hold that kind.
std::optional<QString> find(const QString& name, const QStringList& names, const Categories& categories = {});

// Edit distance counted in user-perceived characters.
int levenshtein(const QString& a, const QString& b);

} // namespace tuvela::ProgramNames
