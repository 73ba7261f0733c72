#include "People/Names.h"

#include "Kernel/Text.h"
#include "Kernel/Words.h"


#include <unicode/uchar.h>

#include <algorithm>

namespace tuvela::Names {

namespace {



bool alphabetic(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool apostrophe(char32_t scalar) {
    return scalar == 0x27 || scalar == 0x2019;
}

// The modifier-letter apostrophe counts as a letter for word splitting but is no part of how a
// name sounds: Вʼячеслав and В'ячеслав are one name.
constexpr char32_t modifierApostrophe = 0x02BC;

const char* const variantTable =
    "олександр олександра саша сашко саня шура александр александра alexander oleksandr alex\n"
    "дмитро діма дімон митя дмитрий dmitry dmytro\n"
    "юрій юра юрчик юрий yuriy yurii\n"
    "микола коля николай nick nikolay\n"
    "євген євгенія женя евгений eugene yevhen\n"
    "володимир вова вовчик владимир vladimir volodymyr\n"
    "владислав влад владик\n"
    "олексій олекса льоша альоша леша алексей alexey oleksii\n"
    "ольга ользі оля\n"
    "тетяна таня татьяна\n"
    "наталія наталя наталка наталці наташа наталья\n"
    "катерина катя екатерина\n"
    "олена лєна лена елена\n"
    "анастасія настя анастасия\n"
    "іван ваня иван\n"
    "павло паша павел\n"
    "петро петя петр\n"
    "сергій серьожа сєрьожа серьога сергей\n"
    "анатолій толя толік анатолий\n"
    "вячеслав слава славік\n"
    "ярослав слава ярик\n"
    "станіслав слава стас станислав\n"
    "михайло міша мішка михаил misha michael\n"
    "марія маша маруся мария\n"
    "анна ганна аня\n"
    "галина галя\n"
    "ірина іра ирина\n"
    "вікторія віка виктория\n"
    "віктор вітя виктор\n"
    "людмила люда люся\n"
    "світлана свєта света светлана\n"
    "борис боря\n"
    "геннадій гена геннадий\n"
    "костянтин костя константин\n"
    "роман рома ромчик\n"
    "федір федя федор\n"
    "григорій гриша гріша григорий\n"
    "василь вася василий\n"
    "віталій віталік виталий\n"
    "валентина валентин валя\n"
    "валерій валера валєра валерий\n"
    "артем тьома артём\n"
    "богдан бодя\n"
    "юлія юля юлия\n"
    "надія надя надежда\n"
    "оксана ксенія ксюша\n"
    "максим макс maxim max maksym\n"
    "денис ден\n"
    "андрій андрюха андрей andrew andriy";

const char* const endings[] = {"ovi", "evi", "iem", "oiu", "eiu", "iu", "ia", "ii",
                               "om",  "em",  "a",   "e",   "i",   "o",  "u"};

} // namespace

QString key(const QString& text) {
    const QString latin = Words::latin(Words::normalize(text.normalized(QString::NormalizationForm_C)));
    QString letters;
    letters.reserve(latin.size());
    for (const QString& character : characters(latin)) {
        const char32_t scalar = firstScalar(character);
        if (alphabetic(scalar) && scalar != modifierApostrophe)
            letters += character;
    }
    static const char* const replacements[][2] = {
        {"x", "ks"}, {"kh", "h"}, {"g", "h"}, {"w", "v"}, {"j", "i"}, {"y", "i"}, {"ie", "e"}, {"io", "o"},
    };
    for (const auto& replacement : replacements)
        letters.replace(QLatin1String(replacement[0]), QLatin1String(replacement[1]));
    QString collapsed;
    collapsed.reserve(letters.size());
    QString last;
    for (const QString& character : characters(letters)) {
        if (character != last)
            collapsed += character;
        last = character;
    }
    return collapsed.normalized(QString::NormalizationForm_C);
}

QString stem(const QString& text) {
    const QString k = key(text);
    const qsizetype length = characterCount(k);
    for (const char* ending : endings) {
        const QLatin1String tail(ending);
        if (k.endsWith(tail) && length - tail.size() > 1)
            return k.chopped(tail.size());
    }
    return k;
}

bool same(const QString& a, const QString& b) {
    return sameStems(stem(a), stem(b));
}

bool sameStems(const QString& x, const QString& y) {
    const QStringList xs = characters(x);
    const QStringList ys = characters(y);
    if (xs.size() < 2 || ys.size() < 2)
        return false;
    if (x == y)
        return true;
    qsizetype common = 0;
    while (common < xs.size() && common < ys.size() && xs[common] == ys[common])
        ++common;
    if (common >= 4 && std::max(xs.size(), ys.size()) <= common + 1)
        return true;
    for (const QSet<QString>& group : forms()) {
        if (group.contains(x) && group.contains(y))
            return true;
    }
    return false;
}

QStringList words(const QString& text) {
    QStringList result;
    QString word;
    for (const QString& character : characters(text)) {
        const char32_t scalar = firstScalar(character);
        if (alphabetic(scalar) || apostrophe(scalar)) {
            word += character;
        } else if (!word.isEmpty()) {
            result.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        result.append(word);
    return result;
}

QStringList candidates(const QString& text) {
    QStringList result;
    for (const QString& word : words(text)) {
        if (characterCount(word) >= 3)
            result.append(word);
    }
    return result;
}

const QList<QSet<QString>>& forms() {
    static const QList<QSet<QString>> table = [] {
        QList<QSet<QString>> built;
        for (const QString& line : QString::fromUtf8(variantTable).split(QLatin1Char('\n'))) {
            QSet<QString> group;
            for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                group.insert(stem(word));
            built.append(group);
        }
        return built;
    }();
    return table;
}

} // namespace tuvela::Names
