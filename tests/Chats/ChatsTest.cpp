/*
 * Checks how chats are read from JSON, described, ranked and linked. The first tests call static
 * functions on chats built by hand. The last one runs real searches through a Chats whose `run` is
 * replaced, so no program starts: local rows and hosts' answers come from a fixture, while a
 * desktop session is a file in a temporary home. Its order matters, because a handle gets a link
 * or a place from the searches made before.
 */
#include "Chats/Chats.h"

#include "Fixture.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using test::u;

// `text` and `place` keep absent apart from empty: std::nullopt leaves the field unset, while ""
// sets it to an empty string.
Chat chat(const char* app, const char* id, const char* title, std::optional<const char*> text, double updated,
          std::optional<const char*> place = std::nullopt) {
    Chat c{u(app), u(id), u(title), std::nullopt, updated, std::nullopt};
    if (text)
        c.text = u(*text);
    if (place)
        c.place = u(*place);
    return c;
}

// Keeps the order of the list, so comparing the result checks the ranking as well as the
// selection.
QStringList ids(const QList<Chat>& chats) {
    QStringList result;
    for (const Chat& c : chats)
        result.append(c.id);
    return result;
}

// Expected dates go through the machine's own time zone, so the tests hold wherever they run.
QString localTime(double seconds) {
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

TEST(Chat, Json) {
    const Chat full = chat("claude", "s1", "Збірка", "почни", 1.5, "box");
    EXPECT_EQ(Chat::fromJson(full.toJson()), full);
    const Chat bare = chat("codex", "t1", "Build", std::nullopt, 10);
    // An absent field is left out of the JSON rather than written as null, though reading accepts
    // null as well.
    EXPECT_FALSE(bare.toJson().contains("text"));
    EXPECT_FALSE(bare.toJson().contains("place"));
    EXPECT_EQ(Chat::fromJson(bare.toJson()), bare);

    // The first entry has a null text, a key that Chat does not know and a whole number as its
    // time; none of these may spoil the list.
    const auto list = Chat::decodeList(R"([{"app":"codex","id":"a","title":"T","updated":7,"text":null,"extra":1},
                                         {"app":"claude","id":"b","title":"U","updated":1.25,"place":"h"}])");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (QList<Chat>{chat("codex", "a", "T", std::nullopt, 7), chat("claude", "b", "U", std::nullopt, 1.25, "h")}));

    // One bad entry refuses the list: a null title, a numeric id, a missing or quoted time, a
    // numeric text. So do a bare object in place of an array, a program's error message and empty
    // output.
    const char* const bad[] = {
        R"([{"app":"codex","id":"a","title":null,"updated":7}])",
        R"([{"app":"codex","id":1,"title":"T","updated":7}])",
        R"([{"app":"codex","id":"a","title":"T"}])",
        R"([{"app":"codex","id":"a","title":"T","updated":"7"}])",
        R"([{"app":"codex","id":"a","title":"T","updated":7,"text":3}])",
        R"({"app":"codex","id":"a","title":"T","updated":7})",
        "Error: no such table: threads",
        "",
    };
    for (const char* text : bad)
        EXPECT_FALSE(Chat::decodeList(text)) << text;
}

TEST(Chats, Describe) {
    EXPECT_EQ(Chats::describe({}), u("no chats found; try other words"));
    const double when = 1'767'000'000;
    EXPECT_EQ(Chats::describe({{chat("codex", "t1", "Deploy script", "go", when),
                                chat("claude", "s2", "Дві\nлінії", std::nullopt, when, "box.lan")}}),
              u("\"codex:t1\" Deploy script (") + localTime(when) + u(")\n\"claude:s2\" Дві лінії (") + localTime(when) +
                  u(", box.lan)"));
    // A remote host's id, program and place cannot add lines of their own.
    EXPECT_EQ(Chats::describe({{chat("co\rdex", "t\u2028x\u0085y", "A\r\nB\u2029C", "", when, "box\x0b.lan")}}),
              u("\"co dex:t x y\" A B C (") + localTime(when) + u(", box .lan)"));
    // A far-off time from a chat's source still gives a date.
    EXPECT_TRUE(Chats::describe({{chat("codex", "t3", "Far", "", 1e300)}}).startsWith(u("\"codex:t3\" Far (9999-12-")));
    // A computer that could not be searched is named after the chats, or after "none found".
    EXPECT_EQ(Chats::describe({{}, {u("studio: the computer is off or unreachable")}}),
              u("no chats found; try other words\nnot searched: studio: the computer is off or unreachable"));
    // Each failure gets its own line, and a line break inside one becomes a space: "b:\ny" is
    // shown as "b: y".
    EXPECT_EQ(Chats::describe({{chat("codex", "t1", "Deploy script", "go", when)}, {u("a: x"), u("b:\ny")}}),
              u("\"codex:t1\" Deploy script (") + localTime(when) + u(")\nnot searched: a: x\nnot searched: b: y"));
}

TEST(Chats, Rank) {
    // The times work against the expected order: "both-in-text" (300) is newer than "build-title"
    // (10), yet comes after it for "build tests", so score must go before time. The chat with the
    // id "nothing" is the newest, but a query holding that word must not return it.
    const QList<Chat> chats = {
        chat("codex", "deploy-en", "Deploy script", "", 100),
        chat("codex", "deploy-uk", "Деплой на сервер", "", 50),
        chat("codex", "both-in-text", "Notes", "fix the build and the tests", 300),
        chat("claude", "build-title", "Build", std::nullopt, 10),
        chat("codex", "old-build", "BUILD again", "", 5),
        chat("codex", "nothing", "Weather", "rain", 400),
        chat("claude", "ab", "abacus", "", 1),
    };
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        // Cyrillic finds Latin and the reverse, through the transliterated stem.
        {"деплой", {u("deploy-en"), u("deploy-uk")}},
        {"Deploy", {u("deploy-en"), u("deploy-uk")}},
        // A title word counts three times as much as two words of the first message; equal scores go newest first.
        {"build tests", {u("build-title"), u("old-build"), u("both-in-text")}},
        {"чат про codex build", {u("build-title"), u("old-build"), u("both-in-text")}},
        // A short word that is not a stop word is its own stem.
        {"ab", {u("ab")}},
        {"nothing matches zzz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(Chats::rank(chats, u(c.query))), c.expected) << c.query;

    // No usable words: the eight most recent, equal times in collected order.
    QList<Chat> many;
    // `i % 6` gives each time to two chats: 5 and 11 share time 5, 4 and 10 share time 4. The
    // earlier one must come first in each pair, and the cut after eight falls behind the pair with
    // time 2.
    for (int i = 0; i < 12; ++i)
        many.append(chat("codex", std::to_string(i).c_str(), "T", std::nullopt, i % 6));
    const QStringList newest = {u("5"), u("11"), u("4"), u("10"), u("3"), u("9"), u("2"), u("8")};
    EXPECT_EQ(ids(Chats::rank(many, u(""))), newest);
    // Words that say nothing about a chat's subject, program names among them, leave the query as
    // good as empty.
    EXPECT_EQ(ids(Chats::rank(many, u("Чат про Codex і клод"))), newest);

    QList<Chat> matching;
    for (int i = 0; i < 12; ++i)
        matching.append(chat("codex", std::to_string(i).c_str(), "release notes", std::nullopt, i));
    // Twelve chats match, so the limit of eight holds for real matches too.
    EXPECT_EQ(Chats::rank(matching, u("release")).size(), 8);
}

// A Chats over a fixture home whose sources answer at once with the texts given.
struct Fixture {
    QTemporaryDir home;
    Chats::Places places;
    QString localRows;
    // Keyed by host name; a host without an entry answers with an empty list.
    QHash<QString, QString> hostAnswers;

    Fixture() {
        places.home = home.path();
        places.claudeSessions = home.path() + u("/.config/Claude/claude-code-sessions");
        // The database file can stay empty, since queries through sqlite3 are answered from
        // `localRows`.
        test::writeFile(home.path() + u("/.codex/state_1.sqlite"), "");
    }

    // The replaced `run` keeps a pointer to this fixture and reads its answers at each call. They
    // may therefore be changed after `make`, but the fixture must outlive the Chats it returns.
    Chats make() {
        Chats chats(places);
        chats.run = [this](QString program, QStringList arguments, std::optional<QString>, double,
                           Cancel) -> QCoro::Task<Shell::Result> {
            // The host is the argument after "--". Without one, indexOf gives -1 and the first
            // argument is taken, which does not matter for sqlite3, whose answer ignores the host.
            const QString host = arguments.value(arguments.indexOf(u("--")) + 1);
            Shell::Result answer{localRows, {}, 0};
            // On one line, as the host's script prints it.
            const std::string list = nlohmann::json::parse(hostAnswers.value(host, u("[]")).toStdString()).dump();
            // Any program but sqlite3 counts as a call to a host, whose list stands between the
            // two marker lines.
            if (!program.endsWith(u("sqlite3")))
                answer.output = Chats::answerBegins + '\n' + QString::fromStdString(list) + '\n' + Chats::answerEnds + '\n';
            co_return answer;
        };
        return chats;
    }
};

TEST(Chats, LinksOnlyChatsASearchReturned) {
    Fixture fixture;
    // Ties the desktop session "local_desk" to the session "cli-1", which the host "box" also
    // reports below. That is why "claude:cli-1" gets a link although it was found elsewhere.
    test::writeFile(fixture.places.claudeSessions + u("/a/local_desk.json"),
                    R"({"sessionId":"local_desk","title":"Desk","cliSessionId":"cli-1","lastActivityAt":5})");
    // The ids try the handle's own separator and characters with a meaning in a link: "a:b" keeps
    // its colon, while "/", "?" and "#" must come out percent-encoded.
    fixture.localRows = R"([{"app":"codex","id":"abc","title":"one","updated":3},
                            {"app":"codex","id":"a:b","title":"two","updated":2},
                            {"app":"codex","id":"x/../y?z#w","title":"three","updated":1}])";
    fixture.hostAnswers[u("box")] = R"([{"app":"claude","id":"cli-1","title":"four","updated":4},
                                        {"app":"claude","id":"plain","title":"five","updated":0.5},
                                        {"app":"claude","id":"codex","title":"six","updated":0.25},
                                        {"app":"codex","id":"far","title":"seven","updated":0.125}])";
    fixture.hostAnswers[u("nas")] = R"([{"app":"codex","id":"abc","title":"one there too","updated":0.1}])";
    Chats chats = fixture.make();
    // Must stay before the first search: the chat is already among the local rows, but has not
    // been returned yet.
    EXPECT_EQ(chats.link(u("codex:abc")), QString());
    // Three local rows, one desktop session and four chats from "box" make eight, just what the
    // limit lets through, so every handle below is known.
    EXPECT_EQ(test::run(chats.find(u(""), {u("box")})).chats.size(), 8);
    // Finds "codex:abc" both here and on "nas". The handle must still link to the local chat, and
    // those from the first search must stay known.
    EXPECT_EQ(test::run(chats.find(u("one"), {u("nas")})).chats.size(), 2);

    // A chat on another computer is never linked to this computer's program, unless the desktop
    // application here knows its session.
    struct Case {
        const char* handle;
        const char* link;
        const char* place;
    };
    // A missing or misspelt program still finds the place by id, as "plain" and "cladue:plain" do.
    // A real but wrong one, as in "codex:plain", finds nothing.
    const Case cases[] = {
        {"codex:abc", "codex://threads/abc", ""},
        {"codex:a:b", "codex://threads/a:b", ""},
        {"codex:x/../y?z#w", "codex://threads/x%2F..%2Fy%3Fz%23w", ""},
        {"claude:local_desk", "claude://claude.ai/claude-code-desktop/local_desk", ""},
        {"claude:cli-1", "claude://claude.ai/claude-code-desktop/local_desk", ""},
        {"claude:plain", "", "box"},
        {"plain", "", "box"},
        {"cladue:plain", "", "box"},
        {":plain", "", "box"},
        {"codex:far", "", "box"},
        // Never returned by a search: no link, no place.
        {"codex", "", ""},
        {"codex:def", "", ""},
        {"claude:abc", "", ""},
        {"codex:plain", "", ""},
        {"claude:local_other", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chats.link(u(c.handle)), u(c.link)) << c.handle;
        EXPECT_EQ(chats.placeOf(u(c.handle)), u(c.place)) << c.handle;
    }
}

} // namespace
} // namespace tuvela
