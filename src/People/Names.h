#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tuvela::Names {

// Whether two written forms of a first name name the same person, across Ukrainian, Russian and
// Latin spellings, grammatical cases and common diminutives. Pure; any thread.

// The comparison key: lower-case Latin letters, transliteration habits unified, repeated letters
// collapsed. Letters with no Latin form stay as they are.
QString key(const QString& text);
// The key with one grammatical ending cut off.
QString stem(const QString& text);
bool same(const QString& a, const QString& b);
// `same` for forms already turned into stems, for callers that compare one stem many times.
bool sameStems(const QString& x, const QString& y);

// The words of a text as names are written: runs of letters and apostrophes.
QStringList words(const QString& text);
// The words of a free text that may be names (three characters or more), in text order, as written.
QStringList candidates(const QString& text);

// The groups of common first-name variants, as stems; built once.
const QList<QSet<QString>>& forms();

} // namespace tuvela::Names
