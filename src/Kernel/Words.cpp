#include "Kernel/Text.h"
#include "Kernel/Words.h"

#include <QStringList>
#include <algorithm>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace tuvela::Words {

namespace {

// Calls `visit` with each user-perceived character (a base with its combining marks).
template <typename Visit>
void eachCharacter(const QString& text, Visit visit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = text.size();
        visit(QStringView(text).sliced(start, end - start));
        start = end;
    }
}


bool wordly(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

QString normalize(const QString& text) {
    const QString lower = text.toLower();
    QString kept;
    kept.reserve(lower.size());
    eachCharacter(lower, [&](QStringView character) {
        if (wordly(firstScalar(character)))
            kept += character;
        else
            kept += QLatin1Char(' ');
    });
    return kept.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString latin(const QString& text) {
    const QHash<QString, QString>& table = letters();
    QString result;
    result.reserve(text.size());
    eachCharacter(text, [&](QStringView character) {
        // Compared in composed form, so и with a combining breve finds й.
        const auto found = table.constFind(character.toString().normalized(QString::NormalizationForm_C));
        if (found != table.constEnd())
            result += *found;
        else
            result += character;
    });
    return result;
}

const QHash<QString, QString>& letters() {
    static const QHash<QString, QString> table = [] {
        static const char* const pairs[][2] = {
            {"а", "a"},  {"б", "b"},  {"в", "v"},  {"г", "g"},   {"ґ", "g"},  {"д", "d"},  {"е", "e"},
            {"є", "e"},  {"ж", "zh"}, {"з", "z"},  {"и", "i"},   {"і", "i"},  {"ї", "i"},  {"й", "i"},
            {"к", "k"},  {"л", "l"},  {"м", "m"},  {"н", "n"},   {"о", "o"},  {"п", "p"},  {"р", "r"},
            {"с", "s"},  {"т", "t"},  {"у", "u"},  {"ф", "f"},   {"х", "h"},  {"ц", "ts"}, {"ч", "ch"},
            {"ш", "sh"}, {"щ", "sh"}, {"ь", ""},   {"ю", "iu"},  {"я", "ia"}, {"ы", "i"},  {"э", "e"},
            {"ё", "e"},  {"ъ", ""},   {" ", ""},
        };
        QHash<QString, QString> built;
        for (const auto& pair : pairs)
            built.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return built;
    }();
    return table;
}

QSet<QString> words(const QString& text) {
    QSet<QString> set;
    for (const QString& word : normalize(text).split(u' ', Qt::SkipEmptyParts))
        if (word.size() >= 3)
            set.insert(word);
    return set;
}

int fresh(const QString& text, const QString& since) {
    return int((words(text) - words(since)).size());
}

bool alike(const QString& a, const QString& b) {
    auto x = words(a), y = words(b);
    if (x == y)
        return true;
    auto shared = QSet<QString>(x).intersect(y).size();
    return shared >= 2 || (shared == 1 && std::min(x.size(), y.size()) <= 2);
}

} // namespace tuvela::Words
