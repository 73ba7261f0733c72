/*
 * Recognises a few spoken commands by word lists, without asking a model. Both entry points split
 * the text with wordsOf, test the words against the tables and leave the program's name to app(),
 * so the answer is spelled as in the caller's list. match judges a whole phrase and runs its tests
 * in a fixed order: stop, rest, report, then open or close. leading judges a phrase that may be
 * unfinished and knows the opening words alone. The tables are the one state they share, and
 * nothing changes them once built.
 */
#include "Assistant/Quick.h"

#include "Kernel/Text.h"
#include "Kernel/Words.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tuvela::Quick {

namespace {

// Entries are compared for exact equality with words that went through Words::normalize, so an
// entry in a form that normalize never gives cannot match.
QSet<QString> table(std::initializer_list<const char*> words) {
    QSet<QString> set;
    for (const char* word : words)
        set.insert(QString::fromUtf8(word));
    return set;
}

const QSet<QString>& openWords() {
    static const QSet<QString> words = table(
        {"відкрий", "відкрити", "запусти", "запустити", "увімкни", "открой", "open", "launch", "start"});
    return words;
}

const QSet<QString>& closeWords() {
    static const QSet<QString> words = table({"закрий", "закрити", "закривай", "закрой", "вимкни", "close", "quit"});
    return words;
}

const QSet<QString>& stopWords() {
    static const QSet<QString> words = table(
        {"стоп", "зупинись", "стій", "досить", "припини", "скасуй", "stop", "остановись", "хватит"});
    return words;
}

const QSet<QString>& sendWords() {
    static const QSet<QString> words = table({"надішли", "надіслати", "відправ", "відправити", "вишли", "вислати",
                                              "скинь", "скинути", "передай", "отправь", "send"});
    return words;
}

// Has to contain every word of logWords: isReport tests all the words after the verb against this
// table, so a log word missing here would make its phrase fail.
const QSet<QString>& reportWords() {
    static const QSet<QString> words = table({"журнал", "лог", "логи", "свій", "свої", "нам", "на", "сервер",
                                              "розробнику", "розробникам", "log", "logs", "your"});
    return words;
}

const QSet<QString>& logWords() {
    static const QSet<QString> words = table({"журнал", "лог", "логи", "log", "logs"});
    return words;
}

// Dropped for the rest test alone: "відпочивай поки що" shrinks to "відпочивай", which restPhrases
// holds.
const QSet<QString>& pauseWords() {
    static const QSet<QString> words = table({"поки", "пока", "тепер", "що", "все", "зараз", "трохи"});
    return words;
}

// "і" stands both here and in nextWords, so leading has to find the end of the name before it
// drops fillers.
const QSet<QString>& fillers() {
    static const QSet<QString> words =
        table({"тувела", "будь", "ласка", "мені", "програму", "додаток", "апку", "застосунок", "пожалуйста", "please",
               "the", "app", "а", "ну", "і"});
    return words;
}

const QSet<QString>& nextWords() {
    static const QSet<QString> words =
        table({"і",      "й",     "та",      "потім",    "далі",  "знайди", "найди",    "напиши",  "відправ", "надішли",
               "скинь",  "покажи", "натисни", "введи",    "зайди", "перейди", "вибери",   "обери",   "створи",  "зроби",
               "подивись", "прочитай", "увімкни", "включи", "and",  "then",   "find",     "write",   "send"});
    return words;
}

const QSet<QString>& restPhrases() {
    static const QSet<QString> phrases = table({
        "відпочивай",       "відпочинь",         "відпочивати",      "іди відпочивай",    "йди відпочивай",
        "можеш відпочивати", "можеш відпочити",   "зупини слухати",   "зупини слухання",   "перестань слухати",
        "припини слухати",  "не слухай",         "не слухай мене",   "більше не слухай",  "пауза",
        "на паузу",         "стань на паузу",    "постав себе на паузу", "вимкнись",      "вимкни мікрофон",
        "отдыхай",          "не слушай",         "stop listening",
    });
    return phrases;
}

// SkipEmptyParts gives an empty list for an empty text, where a plain split would give one empty
// word.
QStringList wordsOf(const QString& text) {
    return Words::normalize(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList without(const QStringList& words, const QSet<QString>& dropped) {
    QStringList kept;
    for (const QString& word : words)
        if (!dropped.contains(word))
            kept.append(word);
    return kept;
}

// "надішли свій лог" passes; "надішли лог другу" does not, since a single word outside reportWords
// means the request is about something else.
bool isReport(const QStringList& words) {
    if (words.isEmpty() || !sendWords().contains(words.front()))
        return false;
    // "лог файл" / "лог файли" names the log as well as "лог" alone.
    QStringList looked;
    // The word at index 0 is kept whatever it is, so `looked` is never empty and begin() + 1 below
    // is valid.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0 && words[i - 1] == u"лог" && words[i].startsWith(u"файл"))
            continue;
        looked.append(words[i]);
    }
    bool named = false;
    for (const QString& word : looked)
        named = named || logWords().contains(word);
    if (!named)
        return false;
    return std::all_of(looked.begin() + 1, looked.end(), [](const QString& w) { return reportWords().contains(w); });
}


} // namespace

std::optional<Match> match(const QString& text, const QStringList& apps, const ProgramNames::Categories& categories) {
    const QStringList words = without(wordsOf(text), fillers());
    // all_of holds for an empty list, so without this a phrase of fillers alone, such as "ну",
    // would count as stop; front() below needs a word too.
    if (words.isEmpty())
        return std::nullopt;

    if (words.size() <= 2 && std::all_of(words.begin(), words.end(), [](const QString& w) {
            return stopWords().contains(w);
        }))
        return Match::stop();

    // Comes before the verb test because "вимкни мікрофон" starts with a closing word and would
    // otherwise be looked up as a program.
    if (restPhrases().contains(without(words, pauseWords()).join(QLatin1Char(' '))))
        return Match::rest();

    if (isReport(words))
        return Match::report();

    const QString& verb = words.front();
    const bool closing = closeWords().contains(verb);
    if (!closing && !openWords().contains(verb))
        return std::nullopt;
    // The verb is counted, so the name has one to three words once fillers are gone; "open the
    // app" leaves the verb alone and gives nothing.
    if (words.size() < 2 || words.size() > 4)
        return std::nullopt;
    const auto found = app(words.mid(1).join(QLatin1Char(' ')), apps, categories);
    if (!found)
        return std::nullopt;
    return closing ? Match::close(*found) : Match::open(*found);
}

std::optional<QString> leading(const QString& text, const QStringList& apps, const ProgramNames::Categories& categories) {
    QString marked = text;
    // A comma becomes a word of nextWords, so it ends the name whatever normalising does to
    // punctuation.
    marked.replace(QLatin1Char(','), QString::fromUtf8(" і "));
    const QStringList words = wordsOf(marked);

    // Fillers before the verb are stepped over, not removed; "тувела, відкрий" arrives as "тувела
    // і відкрий", and both leading words are skipped.
    qsizetype verb = 0;
    while (verb < words.size() && fillers().contains(words[verb]))
        ++verb;
    if (verb == words.size() || !openWords().contains(words[verb]))
        return std::nullopt;

    // In "відкрий калькулятор і введи" the verb is at 0 and `end` stops at 2, which leaves
    // "калькулятор" as the name.
    qsizetype end = verb + 1;
    while (end < words.size() && !nextWords().contains(words[end]))
        ++end;
    // No ending word has come yet, so the name may still grow; a lone verb ends up here as well.
    if (end == words.size())
        return std::nullopt;
    // A word that ends the phrase may be the start of a longer name, unless a comma closed it.
    if (end == words.size() - 1 && !text.contains(QLatin1Char(',')))
        return std::nullopt;

    // Empty when the ending word follows the verb directly or after fillers alone; the limit of
    // three words matches the one in match.
    const QStringList name = without(words.mid(verb + 1, end - verb - 1), fillers());
    if (name.isEmpty() || name.size() > 3)
        return std::nullopt;
    return app(name.join(QLatin1Char(' ')), apps, categories);
}

} // namespace tuvela::Quick
