#pragma once

#include <QString>
#include <QStringView>

namespace tuvela {

// Horizontal white space: the tab and every Unicode space separator, not line breaks.
bool isHorizontalSpace(QChar c);
QString trimHorizontal(const QString& text);
QStringView trimHorizontal(QStringView text);
// The first `count` user-perceived characters (a base with its combining marks; never half a
// surrogate pair).
QString firstCharacters(const QString& text, int count);

} // namespace tuvela
