#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace tuvela::Words {

// The text as compared wherever words are matched: lower case (the same in every locale),
// letters and numbers kept, every other character a single space, no spaces at the ends.
QString normalize(const QString& text);

// The text with every lower-case Cyrillic letter written in Latin and every space removed;
// everything else passes unchanged. Callers normalize first.
QString latin(const QString& text);

// The words of three characters or more of the normalized text, as a set.
QSet<QString> words(const QString& text);
// How many words of `text` are not words of `since`.
int fresh(const QString& text, const QString& since);
// Whether two texts say the same words: equal word sets, two shared words, or one shared word
// when the smaller set has at most two.
bool alike(const QString& a, const QString& b);

// The transliteration table: one character (in composed form) to its Latin text.
const QHash<QString, QString>& letters();

} // namespace tuvela::Words
