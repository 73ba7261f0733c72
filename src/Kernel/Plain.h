#pragma once

#include <QString>

namespace tuvela {

// Text a program wrote for a terminal, made fit to show the owner: escape sequences (colours,
// cursor moves, window titles) and every other control character but line feeds and tabs are
// removed.
QString withoutEscapes(const QString& text);

// The end of a longer text that was cut somewhere before it: from its first whole line, or,
// without a line break, from its first whole word; unchanged when it has neither.
QString fromWholeLine(const QString& tail);

} // namespace tuvela
