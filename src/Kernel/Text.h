#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tuvela {

// Horizontal white space: the tab and every Unicode space separator, not line breaks.
bool isHorizontalSpace(QChar c);
QString trimHorizontal(const QString& text);
QStringView trimHorizontal(QStringView text);
// The first `count` user-perceived characters (a base with its combining marks; never half a
// surrogate pair).
QString firstCharacters(const QString& text, int count);

// The user-perceived characters of a text, in order.
QStringList characters(const QString& text);
// How many user-perceived characters a text has.
qsizetype characterCount(const QString& text);
// The last `count` user-perceived characters; the whole text when it has no more.
QString lastCharacters(const QString& text, int count);
// A text that may be a password as the log shows it: its length only, "<12 characters>".
QString lengthOnly(const QString& text);
// The first Unicode scalar of a character (a surrogate pair read whole).
char32_t firstScalar(QStringView character);

} // namespace tuvela
