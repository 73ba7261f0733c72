/*
 * Pins down the grammar that turns one line of an answer into a Command, or into nothing if the
 * line is prose or cannot be used. Tables pair a line with the expected value and go through
 * expectParses, which compares whole commands and prints both with describe when they differ. The
 * split into words and quoted strings is tested apart from that, through tokenize. Another test
 * ties the sample lines to the parser's own set of verbs, so a new verb needs a line there too.
 */
#include "Assistant/CommandParser.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdint>
#include <limits>
#include <type_traits>

namespace tuvela {
namespace {

using C = Command;
using T = Target;
using Tok = CommandParser::Token;

// as() gives null for a case the target does not hold. The box is read without such a check, so it
// has to stay last, and a new case of Target needs its branch before it.
QString describe(const Target& t) {
    if (auto e = t.as<T::Element>())
        return QString("element %1").arg(e->number);
    if (auto p = t.as<T::Point>())
        return QString("point %1 %2").arg(p->x).arg(p->y);
    if (auto s = t.as<T::Span>())
        return QString("span %1 %2").arg(s->first).arg(s->last);
    auto b = t.as<T::Box>();
    return QString("box %1 %2 %3 %4").arg(b->x).arg(b->y).arg(b->width).arg(b->height);
}

// Quotes make an empty text or a space at its end visible in a failure message. The overloads for
// numbers print a dash for a missing value, so that it differs from 0.
QString q(const QString& s) { return QChar(u'"') + s + QChar(u'"'); }
QString q(const std::optional<std::int64_t>& n) { return n ? QString::number(*n) : QString("-"); }
QString q(const std::optional<double>& n) { return n ? QString::number(*n) : QString("-"); }

// Readable failures: the command's case and data.
std::string describe(const std::optional<Command>& command) {
    if (!command)
        return "nothing";
    // std::visit needs the same return type for each alternative, so the lambda names QString. A
    // command without a branch of its own falls to the last two: its index in the variant,
    // followed by its text if it has that member.
    const QString s = std::visit(
        [](const auto& v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, C::Click>)
                return "click " + describe(v.target) + " " + v.kind;
            else if constexpr (std::is_same_v<V, C::Type>)
                return "type " + q(v.text) + " into " + q(v.into);
            else if constexpr (std::is_same_v<V, C::Set>)
                return "set " + QString::number(v.element) + " " + q(v.text);
            else if constexpr (std::is_same_v<V, C::Replace>)
                return "replace " + q(v.old) + " " + q(v.with);
            else if constexpr (std::is_same_v<V, C::Scroll>)
                return "scroll " + v.direction + " " + QString::number(v.amount) + " at " +
                       (v.at ? describe(*v.at) : QString("-"));
            else if constexpr (std::is_same_v<V, C::MarkAt>)
                return "mark " + text(v.mark) + " " + describe(v.target) + " " + q(v.caption);
            else if constexpr (std::is_same_v<V, C::Draw>) {
                QStringList points;
                for (double p : v.points)
                    points << QString::number(p);
                return "draw " + points.join(' ') + " " + q(v.caption);
            } else if constexpr (std::is_same_v<V, C::Pen>)
                return "pen " + q(v.colour) + " " + q(v.width);
            else if constexpr (std::is_same_v<V, C::Note>)
                return "note " + q(v.text) + " size " + q(v.size);
            else if constexpr (std::is_same_v<V, C::Board>)
                return "board " + q(v.title) + " " + q(v.text);
            else if constexpr (std::is_same_v<V, C::Clear>)
                return "clear " + q(v.mark);
            else if constexpr (std::is_same_v<V, C::Met>)
                return "met " + q(v.said) + " " + q(v.name) + " " + q(v.app);
            else if constexpr (std::is_same_v<V, C::Teach>)
                return "teach " + q(v.words) + " " + q(v.steps);
            else if constexpr (std::is_same_v<V, C::Learn>)
                return "learn " + q(v.app) + " " + q(v.way);
            else if constexpr (std::is_same_v<V, C::Wait>)
                return "wait " + QString::number(v.ms) + (v.capped ? " (capped)" : "");
            else if constexpr (std::is_same_v<V, C::Press>)
                return "press " + q(v.keys);
            else if constexpr (std::is_same_v<V, C::OpenChat>)
                return "open_chat " + q(v.id);
            else if constexpr (std::is_same_v<V, C::Run>)
                return "run " + q(v.line);
            else if constexpr (requires { v.text; })
                return QString("case %1 ").arg(Command::Value(v).index()) + q(v.text);
            else
                return QString("case %1").arg(Command::Value(v).index());
        },
        command->value);
    return s.toStdString();
}

struct ParseCase {
    QString line;
    std::optional<Command> expected;
};

// Goes on after a failed row, so one run shows all the wrong lines. The comparison is wrapped in
// EXPECT_TRUE so that the message comes from describe and not from the test library's own
// printing.
void expectParses(const QList<ParseCase>& cases) {
    for (const auto& c : cases) {
        const auto got = CommandParser::parse(c.line);
        EXPECT_TRUE(got == c.expected) << "line <" << c.line.toStdString() << ">\n  got  " << describe(got)
                                       << "\n  want " << describe(c.expected);
    }
}

// The expected value for a line that must give no command.
const std::optional<Command> nothing;

// The defaults are what the parser fills in when a line is silent: the left button here and an
// empty caption for marks.
C click(T target, const char* kind = "left") { return C::Click{target, kind}; }
C mark(Mark m, T target, const QString& caption = {}) { return C::MarkAt{m, target, caption}; }
// An element is a whole number while a point keeps doubles. Hence 12.9 becomes element 12, and
// 1e19 is too large for an element but fits a point.
T element(std::int64_t n) { return T::Element{n}; }
T point(double x, double y) { return T::Point{x, y}; }

TEST(CommandParserTest, ClickTargets) {
    expectParses({
        {"click 640 380", click(point(640, 380))},
        {"click 12", click(element(12))},
        {"double 12", click(element(12), "double")},
        {"right 12", click(element(12), "right")},
        {"click 300 200 160 40", click(point(300, 200))},
        {"click", nothing},
        {"click here", nothing},
        {"click #12,", click(element(12))},
        {"click ##12,,", click(element(12))},
        {"click 12,5", nothing}, // an inner comma is not trimmed
        {"click 12.9", click(element(12))},
        {"click -12.9", click(element(-12))},
        {"click 12 \"the button\"", click(element(12))},
    });
}

// The verb must be the first word, in lower case and without quotes; a list mark or backtick
// before it makes the line prose. Trimming at the ends takes more kinds of space than splitting
// does: a no-break space before click is dropped, but between click and 12 it joins them into one
// unknown word.
TEST(CommandParserTest, OnlyABareVerbAtTheStartIsACommand) {
    expectParses({
        {"Click 12", nothing},
        {"CLICK 12", nothing},
        {"- click 12", nothing},
        {"* click 12", nothing},
        {"1. click 12", nothing},
        {"`click 12`", nothing},
        {"\"click\" 12", nothing},
        {"  click 12  ", click(element(12))},
        {"\t click 12\t", click(element(12))},
        {QString::fromUtf8("\u00a0click 12\u3000"), click(element(12))}, // space separators are trimmed
        {QString::fromUtf8("\u2028click 12"), nothing},                  // a line separator is not
        {"click\t12", click(element(12))},
        {QString::fromUtf8("click\u00a012"), nothing}, // only space and tab separate words
        {"", nothing},
        {"   ", nothing},
        {"The button is now visible.", nothing},
    });
}

// The whole word has to be a number, so 12px and 1e are refused. Hexadecimal may carry a binary
// exponent: 0X1p4 is 1 times 2 to the 4th, or 16.
TEST(CommandParserTest, NumberReading) {
    // This value is exactly -2^63, which a double holds without rounding, so it survives the way
    // through a double. The largest value does not, as the next test shows.
    constexpr auto low = std::numeric_limits<std::int64_t>::min();
    expectParses({
        {"click 0x10", click(element(16))},
        {"click 0X1p4", click(element(16))},
        {"click -0x10", click(element(-16))},
        {"click +7", click(element(7))},
        {"click 1e1 2.5E1", click(point(10, 25))},
        {"click .5e1 5.", click(point(5, 5))},
        {"click ff", nothing},   // hex needs its prefix
        {"click 0x", nothing},
        {"click 0x-5", nothing},
        {"click +-5", nothing},
        {"click --5", nothing},
        {"click 1e", nothing},
        {"click 12px", nothing},
        {"click 1e-400", click(element(0))}, // too small for a double reads as zero
        {"click -9223372036854775808", click(element(low))},
    });
}

// Infinity, not-a-number and numbers too large for a double are not numbers; a number that must
// become an integer but lies outside the signed 64-bit range makes the line give nothing.
TEST(CommandParserTest, NumbersThatCannotBeUsedAreNotTaken) {
    // Words such as inf or 1e400 are passed over and later numbers move up: 1e400 3 4 is the point
    // 3, 4, and wait inf is a plain wait. 1e19 is a number and fails only where an integer is
    // needed: alone it would be an element and gives nothing, but with a 5 after it the two make a
    // point. Unquoted text is taken whole, so type x 1e19 converts no number.
    expectParses({
        {"click inf", nothing},
        {"click nan", nothing},
        {"click -infinity", nothing},
        {"click 1e400", nothing},
        {"click 0x1p99999", nothing},
        {"click inf 12", click(element(12))},
        {"click 5 nan 7", click(point(5, 7))},
        {"click 1e400 3 4", click(point(3, 4))},
        {"click 1e19", nothing},
        {"click 9223372036854775807", nothing}, // rounds to 2^63 as a double
        {"click 1e19 5", click(point(1e19, 5))},
        {"bracket 1e19 5", nothing},
        {"bracket 5 1e19", nothing},
        {"bracket 1e19 1 2 3", mark(Mark::bracket, T::Box{1e19, 1, 2, 3})},
        {"circle 1e19 \"x\"", nothing},
        {"type \"x\" 1e19", nothing},
        {"type x 1e19", C::Type{"x 1e19", std::nullopt}},
        {"set 1e19 \"x\"", nothing},
        {"note \"x\" 1e19", nothing},
        {"note x 1e19", C::Note{"x 1e19", std::nullopt}},
        {"scroll down 1e19", nothing},
        {"scroll down -1e19", nothing},
        {"clear 1e19", nothing},
        {"wait 1e19", nothing},
        {"wait inf", C::Wait{500}},
        {"pen red inf", C::Pen{"red", std::nullopt}},
        {"draw 1 2 nan 3 4", C::Draw{{1, 2, 3, 4}, ""}},
    });
}

// Quotes decide what a number means. Beside quoted text, before or after it, the number names the
// element to type into; without quotes it is part of the text, so type text 12 types "text 12".
// Gaps inside bare text are kept and those at its ends dropped.
TEST(CommandParserTest, TypingAndEditing) {
    // Empty text is a valid value for type, for set and for the new side of replace, where it
    // clears or deletes. The old side of replace must not be empty, and set needs both its number
    // and its quotes. press puts its keys in lower case.
    expectParses({
        {"type \"text\"", C::Type{"text", std::nullopt}},
        {"type 12 \"text\"", C::Type{"text", 12}},
        {"type \"text\" 12", C::Type{"text", 12}},
        {"type text 12", C::Type{"text 12", std::nullopt}},
        {"type   text   with  gaps  ", C::Type{"text   with  gaps", std::nullopt}},
        {"type \"\"", C::Type{"", std::nullopt}},
        {"type", nothing},
        {QString::fromUtf8("type 4 \"Привіт, як справи?\""), C::Type{QString::fromUtf8("Привіт, як справи?"), 4}},
        {"set 12 \"text\"", C::Set{12, "text"}},
        {"set 12 \"\"", C::Set{12, ""}},
        {"set 12 text", nothing},
        {"set \"text\"", nothing},
        {"replace \"old\" \"new\"", C::Replace{"old", "new"}},
        {"replace \"old\" \"\"", C::Replace{"old", ""}},
        {"replace \"old\"", nothing},
        {"replace \"a\" \"b\" \"c\"", nothing},
        {"replace \"\" \"new\"", nothing},
        {"press cmd+K", C::Press{"cmd+k"}},
        {"press \"Return\"", C::Press{"return"}},
        {"press", nothing},
    });
}

// Inside quotes a backslash makes a newline, a tab, a quote or a backslash, and simply drops out
// before another letter: \q is q. Outside quotes it is an ordinary character, so the path after
// say stays whole. An unclosed quote voids the line, also where the closing one is escaped, as in
// "abc\".
TEST(CommandParserTest, EscapesAndUnclosedQuotes) {
    expectParses({
        {R"(type "a\nb\tc")", C::Type{"a\nb\tc", std::nullopt}},
        {R"(type "she said \"hi\"")", C::Type{"she said \"hi\"", std::nullopt}},
        {R"(type "back\\slash \q")", C::Type{"back\\slash q", std::nullopt}},
        {R"(say C:\Users\n)", C::Say{R"(C:\Users\n)"}},
        {R"(click 12 "oops)", nothing},
        {R"(say "hi)", nothing},
        {R"(type "abc\")", nothing},
        {R"(done "\)", nothing},
        {R"(done ")", nothing},
        {R"(look ")", nothing},
    });
}

// The amount is 5 when not given and is held between 1 and 50: -3 gives 1 and 640 gives 50. The
// first number is the amount, so scroll down 640 380 has no place; a place takes two more numbers
// after it. The direction may follow other words but must be in lower case and unquoted.
TEST(CommandParserTest, ScrollAmountAndPlace) {
    expectParses({
        {"scroll down 5", C::Scroll{"down", 5, std::nullopt}},
        {"scroll down 5 640 380", C::Scroll{"down", 5, point(640, 380)}},
        {"scroll down", C::Scroll{"down", 5, std::nullopt}},
        {"scroll down 0", C::Scroll{"down", 1, std::nullopt}},
        {"scroll down -3", C::Scroll{"down", 1, std::nullopt}},
        {"scroll down 640 380", C::Scroll{"down", 50, std::nullopt}},
        {"scroll 3 left", C::Scroll{"left", 3, std::nullopt}},
        {"scroll the list up", C::Scroll{"up", 5, std::nullopt}},
        {"scroll right", C::Scroll{"right", 5, std::nullopt}},
        {"scroll 5", nothing},
        {"scroll Down 5", nothing},
        {"scroll \"down\" 5", nothing},
    });
}

// For most marks one number is an element, two or three a point, and four or more a box of the
// first four. bracket reads its first two numbers as a span of elements instead: 5 alone spans 5
// to 5, 5 9 7 spans 5 to 9, and only four numbers make a box.
TEST(CommandParserTest, MarksAndDrawing) {
    // draw needs two whole points and drops an odd number at the end, so 300 200 420 260 500 keeps
    // two. pen takes colour and width in either order but not a width alone. board uses the first
    // string as title and the last as text, so of three the middle one is lost. clear with a word
    // that is no number equals a bare clear.
    expectParses({
        {"circle 12 \"caption\"", mark(Mark::circle, element(12), "caption")},
        {"circle 300 200 160 40 \"caption\"", mark(Mark::circle, T::Box{300, 200, 160, 40}, "caption")},
        {"frame 300 200", mark(Mark::frame, point(300, 200))},
        {"frame 300 200 160", mark(Mark::frame, point(300, 200))},
        {"arrow \"caption\"", nothing},
        {"underline 7", mark(Mark::underline, element(7))},
        {"highlight 1 2 3 4 5 \"row\"", mark(Mark::highlight, T::Box{1, 2, 3, 4}, "row")},
        {"bracket 5 9", mark(Mark::bracket, T::Span{5, 9})},
        {"bracket 5", mark(Mark::bracket, T::Span{5, 5})},
        {"bracket 5 9 7", mark(Mark::bracket, T::Span{5, 9})},
        {"bracket 300 200 160 40", mark(Mark::bracket, T::Box{300, 200, 160, 40})},
        {"bracket \"caption\"", nothing},
        {"note \"text\" 32", C::Note{"text", 32}},
        {"note 32 \"text\"", C::Note{"text", 32}},
        {"note \"text\"", C::Note{"text", std::nullopt}},
        {"note text 32", C::Note{"text 32", std::nullopt}},
        {"note \"\" 32", nothing},
        {"note", nothing},
        {"draw 300 200 420 260 500", C::Draw{{300, 200, 420, 260}, ""}},
        {"draw 300 200 420 260 500 210 \"path\"", C::Draw{{300, 200, 420, 260, 500, 210}, "path"}},
        {"draw 300 200 420", nothing},
        {"pen red 8", C::Pen{"red", 8}},
        {"pen 8 Red", C::Pen{"red", 8}},
        {"pen \"Gold\" 2.5", C::Pen{"gold", 2.5}},
        {"pen \"\"", C::Pen{"", std::nullopt}},
        {"pen blue", C::Pen{"blue", std::nullopt}},
        {"pen 8", nothing},
        {"board \"text\"", C::Board{"", "text"}},
        {"board \"title\" \"text\"", C::Board{"title", "text"}},
        {"board \"a\" \"b\" \"c\"", C::Board{"a", "c"}},
        {"board plan", nothing},
        {"clear", C::Clear{std::nullopt}},
        {"clear 2", C::Clear{2}},
        {"clear all", C::Clear{std::nullopt}},
    });
}

// A wrong number of quoted strings gives nothing: met takes three, teach and learn two. Only the
// first string of met is shown to be allowed empty; a person needs the name and the app.
TEST(CommandParserTest, RulesPeopleAndChats) {
    // Commands with a single text take it quoted or bare, so open Visual Studio Code is one name
    // of three words. find_chat accepts an empty text and treats it like none, while open refuses
    // it.
    expectParses({
        {QString::fromUtf8("met \"Юрій\" \"Yurii Tkachuk\" \"Telegram\""),
         C::Met{QString::fromUtf8("Юрій"), "Yurii Tkachuk", "Telegram"}},
        {"met \"\" \"Yurii\" \"Telegram\"", C::Met{"", "Yurii", "Telegram"}},
        {"met \"Yura\" \"\" \"Telegram\"", nothing},
        {"met \"Yura\" \"Yurii\" \"\"", nothing},
        {"met \"Yura\" \"Yurii\"", nothing},
        {"met \"Yura\" \"Yurii\" \"Telegram\" \"x\"", nothing},
        {"teach \"words\" \"steps\"", C::Teach{"words", "steps"}},
        {"teach \"words\" \"\"", nothing},
        {"teach \"\" \"steps\"", nothing},
        {"teach \"words\"", nothing},
        {"learn \"words\" \"steps\"", C::Learn{"words", "steps"}},
        {"learn \"words\" \"\"", nothing},
        {"learn \"a\" \"b\" \"c\"", nothing},
        {"remember \"always answer briefly\"", C::Remember{"always answer briefly"}},
        {"remember", nothing},
        {"forget the old rule", C::Forget{"the old rule"}},
        {"wish \"louder voice\"", C::Wish{"louder voice"}},
        {"find_chat", C::FindChat{""}},
        {"find_chat \"\"", C::FindChat{""}},
        {"find_chat \"release notes\"", C::FindChat{"release notes"}},
        {"open_chat", nothing},
        {"open_chat \"abc-123\"", C::OpenChat{"abc-123"}},
        {"run \"ls -la\"", C::Run{"ls -la"}},
        {"run", nothing},
        {"open \"Telegram\"", C::Open{"Telegram"}},
        {"open Visual Studio Code", C::Open{"Visual Studio Code"}},
        {"open \"\"", nothing},
    });
}

// wait is 500 ms when not given and is held between 50 and 10000. The second field is set only
// when the time asked for was cut: 99999 gives 10000 with the flag, and 10000 itself goes without.
TEST(CommandParserTest, TalkingWaitingAndEnding) {
    // done may stand without words, but say and ask may not. Of several quoted strings say keeps
    // the first. look, more, your_turn, rest and report ignore what follows, so a sentence that
    // opens with one of them is still a command.
    expectParses({
        {"wait", C::Wait{500}},
        {"wait 10", C::Wait{50}},
        {"wait 2500", C::Wait{2500}},
        {"wait 99999", C::Wait{10000, true}},
        {"wait 10000", C::Wait{10000}},
        {"done", C::Done{""}},
        {"done \"\"", C::Done{""}},
        {"done    ", C::Done{""}},
        {QString::fromUtf8("done \"Новий чат відкрито\""), C::Done{QString::fromUtf8("Новий чат відкрито")}},
        {"say", nothing},
        {"say \"\"", nothing},
        {"say \"one\" \"two\"", C::Say{"one"}},
        {"say  hello   there ", C::Say{"hello   there"}},
        {"ask \"Which one?\"", C::Ask{"Which one?"}},
        {"ask", nothing},
        {"look now", C::Look{}},
        {"more please", C::More{}},
        {"your_turn now", C::YourTurn{}},
        {"rest please", C::Rest{}},
        {"report it \"x\" 5", C::Report{}},
    });
}

// Every verb is read by the grammar; a verb missing from either side would make its lines prose.
TEST(CommandParserTest, EveryVerbMakesACommand) {
    const QStringList lines{
        "open x",        "click 1",           "double 1",     "right 1",        "type x",       "set 1 \"x\"",
        "replace \"a\" \"b\"", "press x",     "scroll up",    "frame 1",        "circle 1",     "arrow 1",
        "underline 1",   "highlight 1",       "bracket 1",    "ask x",          "note x",       "draw 1 2 3 4",
        "pen red",       "board \"x\"",       "your_turn",    "remember x",     "forget x",
        "met \"a\" \"b\" \"c\"", "teach \"a\" \"b\"", "learn \"a\" \"b\"", "wish x", "report",      "rest",
        "clear",         "find_chat",         "open_chat x",  "run x",          "wait",         "look",
        "say x",         "more",              "done",
    };
    // A set, because neither the order of the lines nor a verb used twice matters to the
    // comparison below.
    QSet<QString> seen;
    for (const QString& line : lines) {
        // The verb is what stands before the first space, so a sample line must not begin with
        // one.
        seen.insert(line.section(' ', 0, 0));
        EXPECT_TRUE(CommandParser::parse(line).has_value()) << line.toStdString();
    }
    EXPECT_EQ(seen, CommandParser::verbs());
}

// Two results look alike but differ: nullopt is a line with an unclosed quote, an empty list a
// blank line. The flag of a token tells whether it was quoted, which is how "click" in quotes can
// be kept from being a verb.
struct TokenCase {
    QString line;
    std::optional<QList<Tok>> expected;
};

// A quote starts a token even without a space before it, and its end closes the token:
// say"hi"there gives three. Only space and tab separate words, so a carriage return stays inside
// one. A backslash outside quotes escapes nothing: in a\"b" the quote after it opens a string.
TEST(CommandParserTest, Tokenizing) {
    // The emoji after a backslash takes two UTF-16 units; both must be kept when the backslash is
    // dropped, or half a character would remain.
    const QList<TokenCase> cases{
        {"a \"b c\" d", QList<Tok>{{"a", false}, {"b c", true}, {"d", false}}},
        {"say\"hi\"there", QList<Tok>{{"say", false}, {"hi", true}, {"there", false}}},
        {"\"\" \"\"", QList<Tok>{{"", true}, {"", true}}},
        {"  a\t\tb  ", QList<Tok>{{"a", false}, {"b", false}}},
        {QString::fromUtf8("a\u00a0b\rc"), QList<Tok>{{QString::fromUtf8("a\u00a0b\rc"), false}}},
        {R"(a\"b")", QList<Tok>{{"a\\", false}, {"b", true}}},
        {R"("x\"y\\z\n")", QList<Tok>{{"x\"y\\z\n", true}}},
        {QString::fromUtf8("\"\\😀 ї\""), QList<Tok>{{QString::fromUtf8("😀 ї"), true}}},
        {"", QList<Tok>{}},
        {"   ", QList<Tok>{}},
        {"\"open", std::nullopt},
        {"a \"b\" \"", std::nullopt},
        {R"("ends in a backslash\")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = CommandParser::tokenize(c.line);
        // Only the line is printed on failure, since describe has no form for tokens.
        EXPECT_TRUE(got == c.expected) << "line <" << c.line.toStdString() << ">";
    }
}

} // namespace
} // namespace tuvela
