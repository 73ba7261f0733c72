#pragma once

#include <QHash>
#include <QString>

namespace tuvela::Words {

// The text as compared wherever words are matched: lower case (the same in every locale),
// letters and numbers kept, every other character a single space, no spaces at the ends.
QString normalize(const QString& text);

// The text with every lower-case Cyrillic letter written in Latin and every space removed;
// everything else passes unchanged. Callers normalize first.
QString latin(const QString& text);

// The transliteration table: one character (in composed form) to its Latin text.
const QHash<QString, QString>& letters();

} // namespace tuvela::Words
