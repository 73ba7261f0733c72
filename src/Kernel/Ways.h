#pragma once

#include <QString>
#include <QStringList>

// The ways notebook: markdown with a "## " section per program and one "- " line per way
// of doing something in it that is known to work.
namespace tuvela::Ways {

// The program's way lines (without "- "), in order; empty when it has no section.
QStringList of(const QString& app, const QString& text);

// The whole notebook with `way` added to the program's section (made when missing), replacing
// an older line about the same thing and keeping the section to its last 12 lines.
QString adding(const QString& way, const QString& app, const QString& text);

} // namespace tuvela::Ways
