/*
 * Checks the token ledger: how additions are grouped by local day and model, how the days are
 * summed for display, and how the ledger is kept in a JSON file. A Usage reads its file when it is
 * built and writes it on add(), so tests check a write by building a second Usage on the same path
 * and comparing days(). Without a path it works in memory alone. Times are passed in, which fixes
 * the day keys and the names of files set aside.
 */
#include "Usage/Usage.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <limits>
#include <string>

namespace tuvela {
namespace {

// Noon by default, well away from both ends of the day.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// A missing file and an empty one both give an empty array; tests that must tell them apart look
// at names() or QFile::exists.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. A failed ASSERT here ends only this function; the test goes on but
// is marked as failed.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

nlohmann::json parsed(const QByteArray& bytes) {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

class UsageFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(const QString& name = QStringLiteral("usage.json")) const { return folder.filePath(name); }
    // Lists files only, sorted by name, so comparing the whole list also catches stray files left
    // by a write.
    QStringList names() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir folder;
};

TEST(Usage, NothingSpentChangesNothing) {
    QTemporaryDir folder;
    // The folder "home" does not exist, so this also shows that an empty addition creates nothing
    // on disk.
    const QString path = folder.filePath(QStringLiteral("home/usage.json"));
    Usage usage(path);
    usage.add(Tokens(0, 0, 0), QStringLiteral("m"), local(2026, 12, 26));
    // One negative count voids the whole addition: the 2 beside it is not added either.
    usage.add(Tokens::raw(-5, 0, 2), QStringLiteral("m"), local(2026, 12, 26));
    EXPECT_TRUE(usage.days().empty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Usage, AdditionsSumPerLocalDayAndModel) {
    Usage usage;
    usage.add(Tokens(1, 2, 3), QStringLiteral("a"), local(2026, 12, 26, 10));
    // One minute before midnight still belongs to the 26th; the addition at 0:01 opens the 27th.
    // For "a" the 26th gives 1+10, 2+20 and 3+30.
    usage.add(Tokens(10, 20, 30), QStringLiteral("a"), local(2026, 12, 26, 23, 59));
    usage.add(Tokens(5, 0, 0), QStringLiteral("b"), local(2026, 12, 26, 23, 59));
    usage.add(Tokens(1, 2, 3), QStringLiteral("a"), local(2026, 12, 27, 0, 1));

    const Usage::Days expected = {
        {QStringLiteral("2026-12-26"), {{QStringLiteral("a"), Tokens(11, 22, 33)}, {QStringLiteral("b"), Tokens(5, 0, 0)}}},
        {QStringLiteral("2026-12-27"), {{QStringLiteral("a"), Tokens(1, 2, 3)}}},
    };
    EXPECT_EQ(usage.days(), expected);
}

// Puts the time zone and Qt's default locale back when a test leaves.
class Zone {
public:
    // had_ is kept because qgetenv gives an empty value both for an unset variable and for an
    // empty one, and the destructor must restore the right one. The old values are saved before
    // the body changes TZ.
    explicit Zone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), zone_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; the destructor does the same after putting the old
        // value back.
        tzset();
    }
    ~Zone() {
        if (had_)
            qputenv("TZ", zone_);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(locale_);
    }

private:
    bool had_;
    QByteArray zone_;
    // A default-constructed QLocale takes the default of that moment, so a Zone has to be built
    // before the test calls setDefault.
    QLocale locale_;
};

TEST(Usage, DayKeysFollowTheLocalZoneInAnyLocale) {
    // Fourteen hours east of UTC, written so that no zone database is needed.
    Zone zone("XYZ-14");
    // This locale writes numbers with Arabic-Indic digits; the day keys must keep plain ones.
    QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));

    // 12:00 UTC plus 14 hours is 02:00 on the 27th, so the local day differs from the UTC day.
    const QDateTime noonUtc(QDate(2026, 12, 26), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(Usage::day(noonUtc), QStringLiteral("2026-12-27"));
    Usage usage;
    usage.add(Tokens(1, 0, 0), QStringLiteral("m"), noonUtc);
    ASSERT_EQ(usage.days().size(), 1u);
    EXPECT_EQ(usage.days().begin()->first, QStringLiteral("2026-12-27"));
}

TEST(Usage, KeepsTheCutoffDayAndDropsOlderOnes) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("usage.json"));
    put(path, R"({"2026-09-27":{"m":{"input":1,"cached":0,"output":0}},)"
              R"("2026-09-28":{"m":{"input":2,"cached":0,"output":0}}})");
    Usage usage(path);
    // Reading drops nothing; old days go at the next addition.
    ASSERT_EQ(usage.days().size(), 2u);

    // Counted from 26 December, 28 September is 89 days back and stays, while 27 September is 90
    // days back and goes.
    usage.add(Tokens(3, 0, 0), QStringLiteral("m"), local(2026, 12, 26));
    EXPECT_EQ(usage.days().count(QStringLiteral("2026-09-27")), 0u);
    EXPECT_EQ(usage.days().count(QStringLiteral("2026-09-28")), 1u);
    // The file was pruned too, not just the days in memory.
    EXPECT_EQ(Usage(path).days(), usage.days());
}

TEST(Usage, ModelsCountsTheLastDaysSorted) {
    Usage usage;
    const QDateTime now = local(2026, 12, 26);
    usage.add(Tokens(100, 0, 0), QStringLiteral("old"), local(2026, 11, 26)); // 30 days back: outside 30
    usage.add(Tokens(7, 0, 0), QStringLiteral("alpha"), local(2026, 11, 27)); // 29 days back: inside 30
    usage.add(Tokens(3, 0, 0), QStringLiteral("beta"), local(2026, 12, 25));
    usage.add(Tokens(1, 1, 1), QStringLiteral("alpha"), local(2026, 12, 26, 0, 5));
    usage.add(Tokens(0, 0, 3), QStringLiteral("beta"), local(2026, 12, 26, 23, 55));
    // Two days after now, yet counted in both spans: the range has a start but no end.
    usage.add(Tokens(0, 4, 0), QStringLiteral("later"), local(2026, 12, 28));

    using Sum = Usage::Sum;
    // A span of 1 begins today, so beta's 3 from the 25th are left out. The counts add up to 4 for
    // "later" and 3 for each of the others; beta is expected first in that tie.
    EXPECT_EQ(usage.models(1, now), QList<Sum>({{QStringLiteral("later"), Tokens(0, 4, 0)},
                                                 {QStringLiteral("beta"), Tokens(0, 0, 3)},
                                                 {QStringLiteral("alpha"), Tokens(1, 1, 1)}}));
    // The larger sums come first: alpha has 7+1 input and 10 in all, beta 6, "later" 4.
    EXPECT_EQ(usage.models(30, now), QList<Sum>({{QStringLiteral("alpha"), Tokens(8, 1, 1)},
                                                  {QStringLiteral("beta"), Tokens(3, 0, 3)},
                                                  {QStringLiteral("later"), Tokens(0, 4, 0)}}));
    EXPECT_TRUE(Usage().models(30, now).isEmpty());
}

TEST_F(UsageFile, WritesCompactJsonThatReadsBack) {
    // Neither a nor b exists yet; the first write has to create both.
    const QString deep = folder.filePath(QStringLiteral("a/b/usage.json"));
    {
        Usage usage(deep);
        usage.add(Tokens(1200, 800, 90), QStringLiteral("model-a"), local(2026, 12, 26));
        usage.add(Tokens(1, 0, 0), QStringLiteral("модель"), local(2026, 12, 27));
    }
    const QByteArray bytes = contents(deep);
    EXPECT_FALSE(bytes.contains(' ') || bytes.contains('\n')) << bytes.constData();
    // Compared as parsed values, so the order of the keys does not matter.
    EXPECT_EQ(parsed(bytes), nlohmann::json::parse(R"({"2026-12-26":{"model-a":{"input":1200,"cached":800,"output":90}},
                                                       "2026-12-27":{"модель":{"input":1,"cached":0,"output":0}}})"));
    const Usage again(deep);
    EXPECT_EQ(again.days().at(QStringLiteral("2026-12-27")).at(QStringLiteral("модель")), Tokens(1, 0, 0));
    // No file was left at the top, only the folder a.
    EXPECT_EQ(names(), QStringList());
}

TEST_F(UsageFile, MissingFileIsAnEmptyLedger) {
    Usage usage(path());
    EXPECT_TRUE(usage.days().empty());
    usage.add(Tokens(1, 0, 0), QStringLiteral("m"), local(2026, 12, 26));
    // Just the ledger: a missing file is not a damaged one, so nothing is set aside.
    EXPECT_EQ(names(), QStringList({QStringLiteral("usage.json")}));
}

TEST_F(UsageFile, UndecodableFileIsEmptyAndKeptAsideBeforeTheFirstWrite) {
    // One bad entry makes the whole file undecodable: a missing "cached", a number given as text,
    // a list in place of models, a cut-off end. An empty file counts as undecodable too, unlike a
    // missing one.
    const QByteArray bad[] = {
        "[]",
        R"({"2026-12-26":{"m":{"input":1,"output":2}}})",
        R"({"2026-12-26":{"m":{"input":1,"cached":"0","output":2}}})",
        R"({"2026-12-26":[]})",
        "{\"2026-12-26\":{\"m\":{\"input\":1,",
        "",
    };
    for (const QByteArray& old : bad) {
        SCOPED_TRACE(old.constData());
        // All rounds share one folder, so the files of the previous round have to go first.
        for (const QString& name : names())
            ASSERT_TRUE(QFile::remove(path(name)));
        put(path(), old);

        Usage usage(path());
        EXPECT_TRUE(usage.days().empty());
        EXPECT_EQ(contents(path()), old); // reading alone leaves the file as it is

        // The time of this addition names the file set aside: 9:05:07 on the 26th gives
        // 20261226-090507.
        usage.add(Tokens(1, 0, 0), QStringLiteral("m"), local(2026, 12, 26, 9, 5, 7));
        const QString aside = QStringLiteral("usage.json.unreadable-20261226-090507");
        EXPECT_EQ(names(), QStringList({QStringLiteral("usage.json"), aside}));
        EXPECT_EQ(contents(path(aside)), old);
        EXPECT_EQ(Usage(path()).days(), usage.days());

        // Set aside once: later writes replace only the new file.
        usage.add(Tokens(1, 0, 0), QStringLiteral("m"), local(2026, 12, 26, 9, 6));
        EXPECT_EQ(names().size(), 2);
        EXPECT_EQ(Usage(path()).days().at(QStringLiteral("2026-12-26")).at(QStringLiteral("m")), Tokens(2, 0, 0));
    }
}

TEST_F(UsageFile, KeepingAsideNeverReplacesAnotherFile) {
    // The name that an addition at noon, the default of local(), would choose.
    const QString taken = QStringLiteral("usage.json.unreadable-20261226-120000");
    put(path(taken), "earlier");
    put(path(), "not json");

    Usage usage(path());
    usage.add(Tokens(1, 0, 0), QStringLiteral("m"), local(2026, 12, 26));
    EXPECT_EQ(contents(path(taken)), QByteArray("earlier"));
    // The taken name gets "-1" added, and both old files survive.
    EXPECT_EQ(contents(path(taken + QStringLiteral("-1"))), QByteArray("not json"));
    EXPECT_EQ(Usage(path()).days(), usage.days());
}

TEST_F(UsageFile, FailedWritesKeepTheCountsForTheNextOne) {
    // A plain file where the folder should be: neither the folder nor the ledger can be made.
    put(path(QStringLiteral("home")), "x");
    const QString inside = folder.filePath(QStringLiteral("home/usage.json"));
    Usage usage(inside);
    // The failed write does not throw, and the count stays in memory.
    usage.add(Tokens(1, 0, 0), QStringLiteral("m"), local(2026, 12, 26));
    EXPECT_EQ(usage.days().size(), 1u);

    // With the plain file gone the folder can be made. The next write holds the whole ledger, so
    // the 1 that failed before arrives with the 2.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("home"))));
    usage.add(Tokens(2, 0, 0), QStringLiteral("m"), local(2026, 12, 26));
    EXPECT_EQ(Usage(inside).days().at(QStringLiteral("2026-12-26")).at(QStringLiteral("m")), Tokens(3, 0, 0));
}

struct Short {
    std::int64_t n;
    const char* text;
};

// Negative numbers and those below 1000 stay as they are. Larger ones get one decimal with a
// comma, dropped when it is zero: 1049 is 1.049 and gives "1 тис". From 100 on they are whole, and
// a value that would round to 1000 thousand moves up a unit, so 999500 gives "1 млн". Millions are
// the largest unit.
TEST(Usage, ShortText) {
    const Short cases[] = {
        {0, "0"},
        {-5, "-5"},
        {999, "999"},
        {-1500, "-1500"},
        {1000, "1 тис"},
        {1049, "1 тис"},
        {1050, "1,1 тис"},
        {1250, "1,2 тис"}, // an exact half goes to the even digit, as "%.1f" does
        {1500, "1,5 тис"},
        {10000, "10 тис"},
        {12345, "12,3 тис"},
        {99950, "100 тис"},
        {100000, "100 тис"},
        {100500, "101 тис"}, // whole numbers round halves away from zero
        {999499, "999 тис"},
        {999500, "1 млн"},
        {2340000, "2,3 млн"},
        {150000000, "150 млн"},
        {1000000000, "1000 млн"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036855 млн"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    // Copied into a string because later setlocale calls may overwrite the text this pointer leads
    // to.
    const std::string process = std::setlocale(LC_ALL, nullptr);
    const QLocale qt;
    // The empty entry runs the cases under the locale already set. The others show that the
    // decimal comma and the digits follow neither Qt's locale nor the C library's.
    for (const char* locale : {"", "uk_UA", "de_DE", "ar_EG"}) {
        if (*locale) {
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            std::setlocale(LC_ALL, (std::string(locale) + ".UTF-8").c_str()); // where installed
        }
        for (const Short& c : cases)
            EXPECT_EQ(Usage::shortText(c.n), QString::fromUtf8(c.text)) << c.n << " in " << locale;
    }
    // Both locales belong to the whole process, so they are put back for the tests that follow.
    std::setlocale(LC_ALL, process.c_str());
    QLocale::setDefault(qt);
}

} // namespace
} // namespace tuvela
