/*
 * Checks the store that remembers whom the owner talked to, in which app and by what words, and
 * turns a request into a hint about the people it may mean. Each remembered talk updates a record
 * and is saved as JSON, which a new store on the same path reads back. A hint compares the
 * request's words with the remembered records and the address book, then ranks and trims the
 * matches. Damaged files and extreme numbers are covered too, since a stored file may hold
 * anything. The hint order and limit are checked on stores built without a path.
 */
#include "People/People.h"

#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Noon UTC, so that the day shown is the same in every time zone people live in.
QDateTime day(int year, int month, int dayOfMonth, int hour = 12) {
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0), Qt::UTC);
}

// A file that cannot be opened gives empty bytes, so a missing file and an empty one look alike
// here.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the helper returns, so the bytes are in place before a store is built on
// the path. A failed assertion leaves this helper only, not the test that called it.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(People, RemembersChatsAndReadsThemBack) {
    QTemporaryDir home;
    // None of these folders exist yet, so saving has to create them.
    const QString path = home.path() + QStringLiteral("/not/yet/Tuvela/people.json");
    {
        People people(path);
        EXPECT_TRUE(people.met().isEmpty());
        // A record is identified by name and app together. The first four calls share both, so
        // they make one record with times 4 and the date of the fourth call; the empty wording is
        // counted but not listed, and the repeated "Дмитрові" is listed once.
        people.remember(u("Дмитрові"), u("Dmytro K"), u("Telegram"), day(2026, 3, 1));
        people.remember(u("Дмитрові"), u("Dmytro K"), u("Telegram"), day(2026, 3, 2));
        people.remember(u(""), u("Dmytro K"), u("Telegram"), day(2026, 3, 3));
        people.remember(u("Діма"), u("Dmytro K"), u("Telegram"), day(2026, 3, 4));
        // Another app starts a new record, and so does another letter case in the name on the next
        // line.
        people.remember(u("Діма"), u("Dmytro K"), u("Signal"), day(2026, 3, 5));
        people.remember(u("Діма"), u("dmytro k"), u("Signal"), day(2026, 3, 6));
        // A talk with no name or no app is not remembered at all.
        people.remember(u("x"), u(""), u("Signal"), day(2026, 3, 7));
        people.remember(u("x"), u("Оля"), u(""), day(2026, 3, 7));
        const QList<People::Met> expected = {
            {u("Dmytro K"), u("Telegram"), {u("Дмитрові"), u("Діма")}, 4, day(2026, 3, 4)},
            {u("Dmytro K"), u("Signal"), {u("Діма")}, 1, day(2026, 3, 5)},
            {u("dmytro k"), u("Signal"), {u("Діма")}, 1, day(2026, 3, 6)},
        };
        EXPECT_EQ(people.met(), expected);
        // The first store is still alive here, so the records must have been saved by the calls
        // themselves and not at destruction.
        EXPECT_EQ(People(path).met(), expected);
    }
    const QByteArray bytes = contents(path);
    // The JSON is compact. None of the remembered texts contains these sequences, so finding one
    // would mean added spacing.
    EXPECT_FALSE(bytes.contains("\": ") || bytes.contains(", ")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains('\n'));
    // Saving leaves no temporary or set-aside file beside the real one.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files) == QStringList{u("people.json")});
}

TEST(People, FileFormat) {
    const QList<People::Met> met = {{u("Оля"), u("Viber"), {u("Олі")}, 3, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)},
                                    {u("Bob"), u("Slack"), {}, 1, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)}};
    const nlohmann::json json = nlohmann::json::parse(People::encode(met).toStdString());
    ASSERT_TRUE(json.is_array());
    // Time is stored as seconds since 2001-01-01 00:00 UTC with a fraction, so midnight is 0.0 and
    // one second and 500 milliseconds later is 1.5.
    EXPECT_EQ(json[0]["last"].get<double>(), 0.0);
    EXPECT_EQ(json[1]["last"].get<double>(), 1.5);
    EXPECT_EQ(json[0]["times"], 3);
    EXPECT_EQ(json[0]["said"], nlohmann::json::array({"Олі"}));
    // The round trip must keep the empty list of words and the half second as well.
    EXPECT_EQ(People::decode(People::encode(met)), met);

    // Keys in any order, integers for "last" too.
    const auto reordered = People::decode(R"([{"last":10,"times":2,"said":["a"],"app":"X","name":"Y"}])");
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->front().last, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC));

    // Decoding is all or nothing. Each text breaks one thing, such as a missing "said", a count
    // that is text or a fraction, or an object where the array should be. A good record followed
    // by a stray 7 yields no list at all, not the one good record.
    const char* const unreadable[] = {
        R"([{"name":"a","app":"b","times":1,"last":0}])",
        R"([{"name":"a","app":"b","said":[],"times":"1","last":0}])",
        R"([{"name":"a","app":"b","said":[],"times":1.5,"last":0}])",
        R"([{"name":"a","app":"b","said":[3],"times":1,"last":0}])",
        R"([{"name":"a","app":"b","said":[],"times":1,"last":"0"}])",
        R"([{"name":null,"app":"b","said":[],"times":1,"last":0}])",
        R"({"name":"a","app":"b","said":[],"times":1,"last":0})",
        R"([{"name":"a","app":"b","said":[],"times":1,"last":0},7])",
        R"([{"name":"a","app":"b","said":[],"times":1,"last":0})",
        "",
    };
    for (const char* text : unreadable)
        EXPECT_FALSE(People::decode(text)) << text;
}

// Far-off numbers in people.json stop at the ends of their range instead of overflowing.
TEST(People, FarOffCountsAndTimesAreReadSaturated) {
    // Times read from the file are held between these two moments, the first of year 1 and the
    // last millisecond of year 9999.
    const QDateTime lastDay(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    const QDateTime firstDay(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    struct Case {
        const char* file;
        // 18446744073709551615 is the largest unsigned 64-bit number and stops at INT64_MAX, while
        // the smallest signed one fits and is kept as it is.
        qint64 times;
        // 9223372000000000 seconds still fits in 64 bits as milliseconds, 9223372000000000000, but
        // moving the start from 2001 to 1970 adds 978307200000 and passes the maximum
        // 9223372036854775807. So the limit has to be applied before such sums. 1e308 does not fit
        // in a 64-bit integer even before scaling.
        QDateTime last;
    } cases[] = {
        {R"([{"name":"a","app":"b","said":[],"times":1,"last":9223372000000000}])", 1, lastDay},
        {R"([{"name":"a","app":"b","said":[],"times":1,"last":1e308}])", 1, lastDay},
        {R"([{"name":"a","app":"b","said":[],"times":1,"last":-9223372000000000}])", 1, firstDay},
        {R"([{"name":"a","app":"b","said":[],"times":18446744073709551615,"last":0}])", INT64_MAX,
         QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)},
        {R"([{"name":"a","app":"b","said":[],"times":-9223372036854775808,"last":0}])", INT64_MIN,
         QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const Case& c : cases) {
        const auto met = People::decode(c.file);
        ASSERT_TRUE(met) << c.file;
        // Asserted because front() on an empty list is undefined.
        ASSERT_EQ(met->size(), 1);
        EXPECT_EQ(met->front().times, c.times) << c.file;
        EXPECT_EQ(met->front().last, c.last) << c.file;
    }

    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/people.json");
    write(path, R"([{"name":"Оля","app":"Viber","said":[],"times":9223372036854775807,"last":9223372000000000}])");
    People people(path);
    // The hint shows the local day, so the expected date takes the same conversion: the last
    // millisecond of a UTC day already belongs to the next day in zones east of it.
    EXPECT_EQ(people.hint(u("Напиши Олі")),
              u("[people] whom the names may mean:\n- \"Оля\" in Viber: talked to there 9223372036854775807 times, last ") +
                  lastDay.toLocalTime().toString("yyyy-MM-dd"));
    // One more talk must leave the full count at INT64_MAX instead of wrapping round. The date
    // moves back from 9999 to 2026, because the time of the newest call replaces the stored one
    // even when it is earlier.
    people.remember(u("Олі"), u("Оля"), u("Viber"), day(2026, 3, 4));
    const auto stored = People::decode(contents(path));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->front().times, INT64_MAX);
    EXPECT_EQ(stored->front().last, day(2026, 3, 4));
}

TEST(People, UnreadableFileIsSetAsideNotOverwritten) {
    QTemporaryDir home;
    const QString path = home.path() + QStringLiteral("/people.json");
    // Valid JSON, but the record has no "said", which is enough to make the whole file unreadable.
    const QByteArray broken = R"([{"name":"Оля","app":"Viber","times":1,"last":0}])";
    write(path, broken);
    {
        People people(path);
        EXPECT_TRUE(people.met().isEmpty());
        people.remember(u("Дімі"), u("Dmytro"), u("Telegram"), day(2026, 3, 1));
        // The second call shows that the new file goes on being used: it must raise the count to 2
        // and not set anything aside again.
        people.remember(u("Дімі"), u("Dmytro"), u("Telegram"), day(2026, 3, 2));
    }
    EXPECT_EQ(contents(path + QStringLiteral(".unreadable")), broken);
    EXPECT_EQ(People(path).met().size(), 1);
    EXPECT_EQ(People(path).met().front().times, 2);

    // A second bad file does not take the first one's place.
    write(path, "garbage");
    People(path).remember(u(""), u("Оля"), u("Viber"), day(2026, 3, 3));
    EXPECT_EQ(contents(path + QStringLiteral(".unreadable")), broken);
    // The next free name gets a number, so both damaged files survive with their own contents.
    EXPECT_EQ(contents(path + QStringLiteral(".unreadable-2")), QByteArray("garbage"));
    EXPECT_EQ(People(path).met().size(), 1);
}

People::Met met(const char* name, const char* app, std::initializer_list<const char*> said, qint64 times, QDateTime last) {
    People::Met m{u(name), u(app), {}, times, last};
    for (const char* s : said)
        m.said.append(u(s));
    return m;
}

// Builds the records by replaying talks, as remember is what does the counting. Words after the
// first are added by further calls, each of which raises the count: times 3 with two words would
// end at 4. The records used below have at most one word, so their counts come out as written.
People withMet(const QList<People::Met>& list) {
    People people(std::nullopt);
    for (const People::Met& m : list) {
        for (qint64 i = 0; i < m.times; ++i)
            people.remember(m.said.value(0), m.name, m.app, m.last);
        for (const QString& s : m.said.mid(1))
            people.remember(s, m.name, m.app, m.last);
    }
    return people;
}

TEST(People, HintLines) {
    People people = withMet({
        met("Олександра Коваль", "Telegram", {"Саші"}, 3, day(2026, 5, 1)),
        met("Sasha Dev", "Slack", {}, 5, day(2026, 4, 1)),
    });
    // At most the first two entries of the last list are considered, and empty ones are then left
    // out. So "", "+380 1", "+380 2" shows only "+380 1", and "+1", "+2", "+3" shows the first
    // two.
    people.contacts = {
        Contact{u("Олександр Мельник"), {u("Шура")}, {u(""), u("+380 1"), u("+380 2")}},
        Contact{u("Ірина"), {}, {u("+1"), u("+2"), u("+3")}},
    };
    struct Case {
        const char* request;
        std::optional<const char*> hint;
    };
    // In the last request "Олександру" also fits both remembered people, but they are dropped
    // because "Олександр Мельник" matches that word and "Мельнику" too. "Ірина" has only one match
    // as well, yet stays, since no fuller match covers her word.
    const Case cases[] = {
        {"", std::nullopt},
        {"я і ти", std::nullopt},
        {"напиши Петрові", std::nullopt},
        // Lower case finds the remembered, never the address book.
        {"напиши саші", "[people] whom the names may mean:\n"
                        "- \"Sasha Dev\" in Slack: talked to there 5 times, last 2026-04-01\n"
                        "- \"Олександра Коваль\" in Telegram: talked to there 3 times, last 2026-05-01"},
        {"напиши Саші", "[people] whom the names may mean:\n"
                        "- \"Sasha Dev\" in Slack: talked to there 5 times, last 2026-04-01\n"
                        "- \"Олександра Коваль\" in Telegram: talked to there 3 times, last 2026-05-01\n"
                        "- \"Олександр Мельник\" in the address book, +380 1"},
        // A first and a last name drop the namesakes that match only the first.
        {"напиши Саші Ковалю", "[people] whom the names may mean:\n"
                               "- \"Олександра Коваль\" in Telegram: talked to there 3 times, last 2026-05-01"},
        {"подзвони Ірі", "[people] whom the names may mean:\n- \"Ірина\" in the address book, +1, +2"},
        // Two words naming two people keep both, the fuller match first.
        {"Ірині та Олександру Мельнику", "[people] whom the names may mean:\n"
                                         "- \"Олександр Мельник\" in the address book, +380 1\n"
                                         "- \"Ірина\" in the address book, +1, +2"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> hint = people.hint(u(c.request));
        // An absent hint is told apart from an empty text, so a request that finds nobody must
        // yield no value.
        if (c.hint)
            EXPECT_EQ(hint, std::optional<QString>(u(*c.hint))) << c.request;
        else
            EXPECT_EQ(hint, std::nullopt) << c.request;
    }
}

TEST(People, HintOrderAndLimit) {
    // Equal counts: the more recent first; a contact after every remembered one with as many hits.
    People people = withMet({
        met("Dmytro A", "Signal", {}, 2, day(2026, 1, 1)),
        met("Dmytro B", "Signal", {}, 2, day(2026, 2, 1)),
        met("Dmytro C", "Signal", {}, 7, day(2025, 1, 1)),
    });
    // A contact without any numbers ends its line right after "address book".
    people.contacts = {Contact{u("Дмитро"), {}, {}}};
    // The count outweighs the date: "Dmytro C" leads with 7 talks although they are the oldest.
    EXPECT_EQ(people.hint(u("Діма")), std::optional<QString>(u("[people] whom the names may mean:\n"
                                                             "- \"Dmytro C\" in Signal: talked to there 7 times, last 2025-01-01\n"
                                                             "- \"Dmytro B\" in Signal: talked to there 2 times, last 2026-02-01\n"
                                                             "- \"Dmytro A\" in Signal: talked to there 2 times, last 2026-01-01\n"
                                                             "- \"Дмитро\" in the address book")));

    People many(std::nullopt);
    // Adding to the code of "А" walks the Cyrillic block, giving ten contacts from "Олена А" to
    // "Олена Й".
    for (int i = 0; i < 10; ++i)
        many.contacts.append(Contact{u("Олена ") + QString(QChar(u'А' + i)), {}, {}});
    // With no hint the fallback splits into a single line, so the size check fails cleanly before
    // any line is indexed.
    const QStringList lines = many.hint(u("Олені")).value_or(QString()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], u("- \"Олена А\" in the address book"));
    // Eight people are listed at most, which with the heading makes nine lines. The eighth letter
    // is "З", so "И" and "Й" are cut and the address book order is kept.
    EXPECT_EQ(lines[8], u("- \"Олена З\" in the address book"));
}

} // namespace
} // namespace tuvela
