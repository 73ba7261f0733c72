/*
 * Reads one line as a command, or as nothing when it is prose or its arguments do not fit the
 * verb. parse trims the line, splits it with tokenizeView, looks the first token up in verbTable
 * and sorts the rest into Parts: words, numbers and quoted texts. build then applies the verb's
 * own rules to those lists. Sorting loses the order between the lists, so a verb sees its numbers
 * and its texts but not how they were interleaved. The only shared state is two tables, built on
 * first use and then left unchanged.
 */
#include "Assistant/CommandParser.h"

#include "Kernel/Text.h"

#include <QHash>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tuvela {

namespace {

// A new verb needs a name in verbNames, whose size is written out, and a case in build; without
// the case its lines would come back as no command.
enum class Verb {
    open, click, doubleClick, rightClick, type, set, replace, press, scroll,
    frame, circle, arrow, underline, highlight, bracket,
    ask, note, draw, pen, board, yourTurn, remember, forget, met, teach, learn, wish, report, rest, clear,
    findChat, openChat, run, wait, look, say, more, done,
};

struct VerbName {
    const char16_t* text;
    Verb verb;
};

constexpr std::array<VerbName, 38> verbNames{{
    {u"open", Verb::open}, {u"click", Verb::click}, {u"double", Verb::doubleClick}, {u"right", Verb::rightClick},
    {u"type", Verb::type}, {u"set", Verb::set}, {u"replace", Verb::replace}, {u"press", Verb::press},
    {u"scroll", Verb::scroll}, {u"frame", Verb::frame}, {u"circle", Verb::circle}, {u"arrow", Verb::arrow},
    {u"underline", Verb::underline}, {u"highlight", Verb::highlight}, {u"bracket", Verb::bracket},
    {u"ask", Verb::ask}, {u"note", Verb::note}, {u"draw", Verb::draw}, {u"pen", Verb::pen},
    {u"board", Verb::board}, {u"your_turn", Verb::yourTurn}, {u"remember", Verb::remember},
    {u"forget", Verb::forget}, {u"met", Verb::met}, {u"teach", Verb::teach}, {u"learn", Verb::learn},
    {u"wish", Verb::wish}, {u"report", Verb::report}, {u"rest", Verb::rest}, {u"clear", Verb::clear},
    {u"find_chat", Verb::findChat}, {u"open_chat", Verb::openChat}, {u"run", Verb::run}, {u"wait", Verb::wait},
    {u"look", Verb::look}, {u"say", Verb::say}, {u"more", Verb::more}, {u"done", Verb::done},
}};

// Filled once, on first use. The lookup is exact, so "Click" with a capital is no verb and its
// line is prose.
const QHash<QString, Verb>& verbTable() {
    static const QHash<QString, Verb> table = [] {
        QHash<QString, Verb> t;
        for (const auto& [text, verb] : verbNames)
            t.insert(QString::fromUtf16(text), verb);
        return t;
    }();
    return table;
}

constexpr std::array<const char16_t*, 4> scrollDirections{u"up", u"down", u"left", u"right"};

// Length of the whole character at i: a surrogate pair is one character.
qsizetype characterLength(QStringView s, qsizetype i) {
    return (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
}

// Splits a line into words and quoted texts in one pass. click 12 "Save" gives click, 12 and a
// quoted Save; a quote also ends the word before it, so say"hi" gives two tokens. Empty quoted
// texts are kept, empty words are not. A quote left open makes the whole line nothing, as its end
// is unknown.
std::optional<QList<CommandParser::Token>> tokenizeView(QStringView line) {
    QList<CommandParser::Token> tokens;
    QString word;
    bool inQuotes = false;
    bool escape = false;
    auto endWord = [&] {
        if (!word.isEmpty())
            tokens.append({std::exchange(word, QString()), false});
    };
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype length = characterLength(line, i);
        const QStringView character = line.sliced(i, length);
        const char16_t c = line[i].unicode();
        i += length;
        if (!inQuotes) {
            if (c == u'"') {
                endWord();
                inQuotes = true;
            } else if (c == u' ' || c == u'\t') {
                endWord();
            } else {
                word += character;
            }
        } else if (escape) {
            if (c == u'n')
                word += u'\n';
            else if (c == u't')
                word += u'\t';
            else
                word += character;
            escape = false;
        } else if (c == u'\\') {
            escape = true;
        } else if (c == u'"') {
            tokens.append({std::exchange(word, QString()), true});
            inQuotes = false;
        } else {
            word += character;
        }
    }
    if (inQuotes)
        return std::nullopt;
    endWord();
    return tokens;
}

bool isDigitIn(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// For a literal that from_chars found out of range: whether its magnitude is at least one
// (it overflowed) rather than below the smallest double (it underflowed).
bool overflowed(const char* begin, const char* end, bool hex) {
    const char exponentMark = hex ? 'p' : 'e';
    const char* p = begin;
    std::int64_t magnitude = 0; // in digits (decimal) or bits (hex), relative to the first digit
    bool seenPoint = false, seenNonZero = false;
    std::int64_t integerDigits = 0, leadingFractionZeros = 0;
    // Leading zeros are left out of the digit count, as they add no magnitude. The scan stops at
    // the exponent mark, which is p in hex since e is a digit there.
    for (; p != end && (std::tolower(static_cast<unsigned char>(*p)) != exponentMark); ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenNonZero) {
            if (*p != '0') {
                seenNonZero = true;
                if (!seenPoint)
                    ++integerDigits;
            } else if (seenPoint) {
                ++leadingFractionZeros;
            }
        } else if (!seenPoint) {
            ++integerDigits;
        }
    }
    if (!seenNonZero)
        return false;
    const std::int64_t unit = hex ? 4 : 1;
    // The power of the first non-zero digit: 250 has three integer digits and gives 2, while 0.001
    // has two zeros after the point and gives -3. A hex digit is worth four bits.
    magnitude = integerDigits > 0 ? (integerDigits - 1) * unit : -(leadingFractionZeros + 1) * unit;
    std::int64_t exponent = 0;
    bool negative = false;
    if (p != end) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        // Capped at a billion, so a very long exponent cannot overflow the integer.
        for (; p != end; ++p)
            exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000'000);
    }
    // 1e400 gives 0 + 400 and has overflowed; 0.001e-400 gives -3 - 400 and has underflowed.
    return magnitude + (negative ? -exponent : exponent) >= 0;
}

// The locale-independent reading of a decimal or hexadecimal ("0x") literal with optional sign
// and exponent, over the whole word. Infinity, not-a-number and values beyond the doubles are
// not numbers: they must not reach screen coordinates or integer conversions.
std::optional<double> readNumber(QStringView word) {
    QVarLengthArray<char, 64> chars;
    chars.reserve(word.size());
    for (QChar c : word) {
        // Non-ASCII characters are refused before the cast to char could turn them into something
        // else.
        if (c.unicode() >= 0x80)
            return std::nullopt;
        chars.append(static_cast<char>(c.unicode()));
    }
    const char* p = chars.data();
    const char* const end = p + chars.size();
    // from_chars accepts no plus sign and no 0x prefix, so both are taken off here and the sign is
    // put back at the end: -0x1F is read as 1F in hex and gives -31.
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    bool hex = false;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        hex = true;
        p += 2;
    }
    // from_chars would take a second sign itself.
    if (p == end || *p == '+' || *p == '-')
        return std::nullopt;
    if (hex && !(isDigitIn(*p, true) || *p == '.'))
        return std::nullopt;
    double value = 0;
    const auto [stop, error] =
        std::from_chars(p, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    // A number must fill the whole word, so 12px is a word and not 12. stop is past the full
    // literal even when that is out of range, so this test can come first.
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        if (overflowed(p, end, hex))
            return std::nullopt;
        value = 0; // underflow reads as zero
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    // from_chars reads inf and nan as values; this turns them away.
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// Truncated toward zero; nothing when outside the signed 64-bit range (the cast would be undefined).
std::optional<std::int64_t> toInteger(double value) {
    const double t = std::trunc(value);
    // The upper bound is excluded because 2^63 is one more than the largest integer; the negated
    // form also refuses not-a-number.
    if (!(t >= -0x1p63 && t < 0x1p63))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// The clamp comes after the conversion: with 1 to 50, 80 gives 50, yet 1e30 gives nothing, since
// it does not fit the integer at all.
std::optional<std::int64_t> toInteger(double value, std::int64_t low, std::int64_t high) {
    const auto n = toInteger(value);
    if (!n)
        return std::nullopt;
    return std::clamp(*n, low, high);
}

bool isCommaOrHash(QChar c) { return c == u',' || c == u'#'; }

// Lets "12," and "#12" be read as 12; a word of only these marks becomes empty, which readNumber
// refuses.
QStringView trimCommasAndHashes(QStringView s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && isCommaOrHash(s[begin]))
        ++begin;
    while (end > begin && isCommaOrHash(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// What the grammar reads from the tokens after the verb.
struct Parts {
    QList<QString> words;   // unquoted tokens
    QList<double> numbers;  // words that read as numbers, "," and "#" trimmed from their ends
    QList<QString> texts;   // quoted tokens
    QString text;           // the first quoted text, else the rest of the line after the verb
};

// No number: no target. One: an element. Two or more: the point of the first two.
std::optional<Target> targetOf(const QList<double>& numbers) {
    if (numbers.isEmpty())
        return std::nullopt;
    if (numbers.size() == 1) {
        // A fraction is cut off, so 12.9 names element 12.
        const auto n = toInteger(numbers[0]);
        if (!n)
            return std::nullopt;
        return Target{Target::Element{*n}};
    }
    return Target{Target::Point{numbers[0], numbers[1]}};
}

std::optional<Command> markCommand(Mark mark, const Parts& parts) {
    const auto& n = parts.numbers;
    const QString caption = parts.texts.isEmpty() ? QString() : parts.texts.first();
    // Tested first, so four numbers make a box for a bracket too. Fewer give a bracket a span of
    // elements, not a point: 3 7 spans 3 to 7, and 3 alone spans 3 to 3.
    if (n.size() >= 4)
        return Command::MarkAt{mark, Target::Box{n[0], n[1], n[2], n[3]}, caption};
    if (mark == Mark::bracket) {
        if (n.isEmpty())
            return std::nullopt;
        const auto first = toInteger(n[0]);
        const auto last = n.size() >= 2 ? toInteger(n[1]) : first;
        if (!first || !last)
            return std::nullopt;
        return Command::MarkAt{mark, Target::Span{*first, *last}, caption};
    }
    const auto target = targetOf(n);
    if (!target)
        return std::nullopt;
    return Command::MarkAt{mark, *target, caption};
}

template <typename T>
std::optional<Command> withText(const Parts& parts) {
    if (parts.text.isEmpty())
        return std::nullopt;
    return T{parts.text};
}

std::optional<Command> build(Verb verb, const Parts& parts) {
    const auto& numbers = parts.numbers;
    const auto& texts = parts.texts;
    switch (verb) {
    case Verb::open: return withText<Command::Open>(parts);
    case Verb::click:
    case Verb::doubleClick:
    case Verb::rightClick: {
        const auto target = targetOf(numbers);
        if (!target)
            return std::nullopt;
        const QString kind = verb == Verb::click ? QStringLiteral("left")
                             : verb == Verb::doubleClick ? QStringLiteral("double")
                                                         : QStringLiteral("right");
        return Command::Click{*target, kind};
    }
    case Verb::type: {
        // Numbers count as the element only beside a quoted text: type 5 "hi" gives hi with
        // element 5, whereas type 5 apples gives "5 apples" with no element.
        if (texts.isEmpty()) { // the whole rest is typed, digits included
            if (parts.text.isEmpty())
                return std::nullopt;
            return Command::Type{parts.text, std::nullopt};
        }
        std::optional<std::int64_t> into;
        if (!numbers.isEmpty()) {
            into = toInteger(numbers[0]);
            if (!into)
                return std::nullopt;
        }
        return Command::Type{texts[0], into};
    }
    case Verb::set: {
        // An empty quoted text passes, since only its presence is asked for.
        if (numbers.isEmpty() || texts.isEmpty())
            return std::nullopt;
        const auto element = toInteger(numbers[0]);
        if (!element)
            return std::nullopt;
        return Command::Set{*element, texts[0]};
    }
    case Verb::replace:
        // The first text must not be empty; the second may be.
        if (texts.size() != 2 || texts[0].isEmpty())
            return std::nullopt;
        return Command::Replace{texts[0], texts[1]};
    case Verb::press:
        if (parts.text.isEmpty())
            return std::nullopt;
        return Command::Press{parts.text.toLower()};
    case Verb::scroll: {
        const auto direction = std::find_if(parts.words.begin(), parts.words.end(), [](const QString& w) {
            return std::any_of(scrollDirections.begin(), scrollDirections.end(),
                               [&](const char16_t* d) { return w == QStringView(d); });
        });
        if (direction == parts.words.end())
            return std::nullopt;
        std::int64_t amount = 5;
        if (!numbers.isEmpty()) {
            // Amounts are held to the range, so 0 becomes 1 and 200 becomes 50.
            const auto n = toInteger(numbers[0], 1, 50);
            if (!n)
                return std::nullopt;
            amount = *n;
        }
        std::optional<Target> at;
        // The first number is the amount, so a point needs three: scroll down 3 400 300 means 3 at
        // 400, 300. With two, the second is passed over.
        if (numbers.size() >= 3)
            at = Target{Target::Point{numbers[1], numbers[2]}};
        return Command::Scroll{*direction, amount, at};
    }
    case Verb::frame: return markCommand(Mark::frame, parts);
    case Verb::circle: return markCommand(Mark::circle, parts);
    case Verb::arrow: return markCommand(Mark::arrow, parts);
    case Verb::underline: return markCommand(Mark::underline, parts);
    case Verb::highlight: return markCommand(Mark::highlight, parts);
    case Verb::bracket: return markCommand(Mark::bracket, parts);
    case Verb::ask: return withText<Command::Ask>(parts);
    case Verb::note: {
        if (parts.text.isEmpty())
            return std::nullopt;
        std::optional<std::int64_t> size;
        // Without quotes the digits belong to the note's own text, so note buy 2 lamps has no
        // size, while note 20 "lamps" has size 20.
        if (!texts.isEmpty() && !numbers.isEmpty()) {
            size = toInteger(numbers[0]);
            if (!size)
                return std::nullopt;
        }
        return Command::Note{parts.text, size};
    }
    case Verb::draw: {
        if (numbers.size() < 4)
            return std::nullopt;
        // Coordinates go in pairs; an odd last one is dropped, so seven numbers give three points.
        return Command::Draw{numbers.first(numbers.size() - numbers.size() % 2),
                             texts.isEmpty() ? QString() : texts[0]};
    }
    case Verb::pen: {
        std::optional<QString> colour;
        // A quoted colour wins; otherwise the first word that is not a number is taken, so pen Red
        // 4 and pen 4 Red both give red and width 4.
        if (!texts.isEmpty()) {
            colour = texts[0];
        } else {
            for (const QString& w : parts.words) {
                if (!readNumber(w)) {
                    colour = w;
                    break;
                }
            }
        }
        if (!colour)
            return std::nullopt;
        std::optional<double> width;
        if (!numbers.isEmpty())
            width = numbers[0];
        return Command::Pen{colour->toLower(), width};
    }
    case Verb::board:
        if (texts.isEmpty())
            return std::nullopt;
        // One text alone leaves the first field empty; of three or more, only the first and the
        // last are used.
        return Command::Board{texts.size() >= 2 ? texts.first() : QString(), texts.last()};
    case Verb::yourTurn: return Command::YourTurn{};
    case Verb::remember: return withText<Command::Remember>(parts);
    case Verb::forget: return withText<Command::Forget>(parts);
    case Verb::met:
        // The first text may be empty, but it must be there, so that the other two keep their
        // places.
        if (texts.size() != 3 || texts[1].isEmpty() || texts[2].isEmpty())
            return std::nullopt;
        return Command::Met{texts[0], texts[1], texts[2]};
    case Verb::teach:
        if (texts.size() != 2 || texts[0].isEmpty() || texts[1].isEmpty())
            return std::nullopt;
        return Command::Teach{texts[0], texts[1]};
    case Verb::learn:
        if (texts.size() != 2 || texts[0].isEmpty() || texts[1].isEmpty())
            return std::nullopt;
        return Command::Learn{texts[0], texts[1]};
    case Verb::wish: return withText<Command::Wish>(parts);
    case Verb::report: return Command::Report{};
    case Verb::rest: return Command::Rest{};
    case Verb::clear: {
        // Words that are no numbers are passed over, so clear all gives the same as clear.
        if (numbers.isEmpty())
            return Command::Clear{std::nullopt};
        const auto n = toInteger(numbers[0]);
        if (!n)
            return std::nullopt;
        return Command::Clear{*n};
    }
    case Verb::findChat: return Command::FindChat{parts.text}; // empty asks for the latest chats
    case Verb::openChat: return withText<Command::OpenChat>(parts);
    case Verb::run: return withText<Command::Run>(parts);
    case Verb::wait: {
        if (numbers.isEmpty())
            return Command::Wait{500};
        // The time is held to 50 to 10000, and the second field tells whether more was asked for:
        // wait 20000 gives 10000 and true, wait 10 gives 50 and false.
        const auto ms = toInteger(numbers[0], 50, 10000);
        if (!ms)
            return std::nullopt;
        return Command::Wait{*ms, toInteger(numbers[0]) > 10000};
    }
    case Verb::look: return Command::Look{};
    case Verb::say: return withText<Command::Say>(parts);
    case Verb::more: return Command::More{};
    case Verb::done: return Command::Done{parts.text}; // empty is a silent finish
    }
    return std::nullopt;
}

} // namespace

// Taken from the same array as verbTable, so the names given to callers and the names parse
// accepts cannot drift apart.
const QSet<QString>& CommandParser::verbs() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const auto& entry : verbNames)
            s.insert(QString::fromUtf16(entry.text));
        return s;
    }();
    return set;
}

std::optional<QList<CommandParser::Token>> CommandParser::tokenize(const QString& line) {
    return tokenizeView(line);
}

std::optional<Command> CommandParser::parse(const QString& line) {
    // A list bullet, backtick or other decoration before the verb makes the line prose.
    const QStringView trimmed = trimHorizontal(QStringView(line));
    const auto tokens = tokenizeView(trimmed);
    // The verb must stand bare: "open" in quotes is prose, and so is a blank line or one with a
    // quote left open.
    if (!tokens || tokens->isEmpty() || tokens->first().quoted)
        return std::nullopt;
    const QString& verbText = tokens->first().text;
    const auto found = verbTable().constFind(verbText);
    if (found == verbTable().cend())
        return std::nullopt;

    Parts parts;
    for (qsizetype i = 1; i < tokens->size(); ++i) {
        const auto& token = (*tokens)[i];
        if (token.quoted) {
            parts.texts.append(token.text);
        } else {
            parts.words.append(token.text);
            // A number word lands in both lists. The trimming touches only the number: #12 stays
            // #12 in words and is 12 in numbers. Quoted digits are a text and do not count as a
            // number.
            if (const auto n = readNumber(trimCommasAndHashes(token.text)))
                parts.numbers.append(*n);
        }
    }
    // The verb is the first word and the trimmed line starts with it.
    parts.text = parts.texts.isEmpty() ? trimHorizontal(trimmed.sliced(verbText.size())).toString()
                                       : parts.texts.first();
    return build(*found, parts);
}

} // namespace tuvela
