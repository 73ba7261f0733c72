#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tuvela {

// Horizontal white space: the tab and every Unicode space separator, not line breaks.
bool isHorizontalSpace(QChar c);
QString trimHorizontal(const QString& text);
QStringView trimHorizontal(QStringView text);
// Every kind of line break: line feed, vertical tab, form feed, carriage return, next line
// (U+0085), line separator (U+2028) and paragraph separator (U+2029).
bool isLineBreak(QChar c);
// Outside text made to fit one line: each line break (a carriage return with its line feed as
// one) becomes `joint`.
QString oneLine(const QString& text, QStringView joint = u" ");
// A child's text (its standard error) for the log: each of its lines on a log line of its own,
// marked as the child's ("<who>: <line>"); blank lines are left out.
QStringList childLines(const QString& who, const QString& text);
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
