#include "ProcessKit/Launch.h"
#include "Chats/Chats.h"

#include "Fixture.h"
#include "ProgramRunner.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <thread>

namespace tuvela {
namespace {

using test::setModified;
using test::u;
using test::writeFile;

// Turns chats into short strings that show both order and origin: a chat from another computer
// gets its place added, as in "codex:a1@alpha", while a local one stays "codex:l1".
QStringList handles(const QList<Chat>& chats) {
    QStringList result;
    for (const Chat& c : chats)
        result.append(c.handle() + (c.place ? u("@") + *c.place : QString()));
    return result;
}

// Sets just the home and the desktop sessions folder, both inside the test's own folder; the
// remaining places keep their defaults.
Chats::Places placesIn(const QString& home) {
    Chats::Places places;
    places.home = home;
    places.claudeSessions = home + u("/.config/Claude/claude-code-sessions");
    return places;
}

// The defaults let an insert name just the columns its test is about: a row is then unarchived,
// has a NULL agent_role and comes from 'cli'. There is no name column here, unlike in the table
// made for the host alpha.
const char* const codexSchema =
    "create table threads (id text primary key, title text, first_user_message text, updated_at integer, "
    "archived integer default 0, agent_role text, source text default 'cli')";

TEST(ChatSources, DesktopSessions) {
    QTemporaryDir home;
    const Chats chats(placesIn(home.path()));
    const QString root = placesIn(home.path()).claudeSessions;
    // The sessions folder does not exist yet, and that has to give an empty list.
    EXPECT_TRUE(chats.desktopSessions().isEmpty());
    // This time is in milliseconds and the next file's in seconds; both must come out as
    // 1,700,000,000 seconds.
    writeFile(root + u("/a/local_1.json"), R"({"sessionId":"local_1","title":"One","lastActivityAt":1700000000000})");
    writeFile(root + u("/a/local_2.json"),
              R"({"sessionId":"local_2","title":"Two","lastActivityAt":1700000000,"isArchived":false,"cliSessionId":"cli-2"})");
    // Wrong types in the optional fields do not cost the session its place: a time that is text
    // becomes 0, and a numeric cliSessionId counts as none.
    writeFile(root + u("/b/local_3.json"), R"({"sessionId":"local_3","title":"Three","lastActivityAt":"soon","cliSessionId":7})");
    // This file and the six after it must be left out, one reason each: archived, no title, an id
    // that is not a string, a name not ending in .json, no local_ in the path, broken JSON, and an
    // array at the top.
    writeFile(root + u("/b/local_4.json"), R"({"sessionId":"local_4","title":"Archived","isArchived":true})");
    writeFile(root + u("/b/local_5.json"), R"({"sessionId":"local_5"})");
    writeFile(root + u("/b/local_6.json"), R"({"sessionId":6,"title":"Numeric"})");
    writeFile(root + u("/b/local_7.txt"), R"({"sessionId":"local_7","title":"Not json by name"})");
    writeFile(root + u("/b/other.json"), R"({"sessionId":"other","title":"No local_ in the path"})");
    writeFile(root + u("/b/local_8.json"), "{not json");
    writeFile(root + u("/b/local_9.json"), R"([{"sessionId":"local_9","title":"Array"}])");
    // Kept, because local_ may stand in a folder's name as well as in the file's; the id itself
    // needs no such prefix.
    writeFile(root + u("/local_dir/x.json"), R"({"sessionId":"x","title":"In a local_ folder","lastActivityAt":2})");

    const auto sessions = chats.desktopSessions();
    // ASSERT, because the lines below index the list. The expected order is that of the paths and
    // not of time: x was written with time 2 and still comes after local_3, whose time is 0.
    ASSERT_EQ(sessions.size(), 4);
    EXPECT_EQ(sessions[0].first, (Chat{u("claude"), u("local_1"), u("One"), std::nullopt, 1'700'000'000, std::nullopt}));
    EXPECT_EQ(sessions[0].second, std::nullopt);
    EXPECT_EQ(sessions[1].first.updated, 1'700'000'000);
    EXPECT_EQ(sessions[1].second, std::optional<QString>(u("cli-2")));
    EXPECT_EQ(sessions[2].first.id, u("local_3"));
    EXPECT_EQ(sessions[2].first.updated, 0);
    EXPECT_EQ(sessions[2].second, std::nullopt);
    EXPECT_EQ(sessions[3].first.id, u("x"));
}

// This computer: the desktop sessions, then the newest Codex database read with the real sqlite3.
TEST(ChatSources, LocalReadsTheGreatestDatabaseWhateverTheOwnersSqliteStartup) {
    QTemporaryDir home;
    writeFile(placesIn(home.path()).claudeSessions + u("/local_d.json"),
              R"({"sessionId":"local_d","title":"Desk","lastActivityAt":9})");
    // Compared as text, state_9 would come after state_10. The numbers have to be compared, so the
    // thread 'nine' must not show up below.
    test::makeDatabase(home.path() + u("/.codex/state_9.sqlite"),
                       {codexSchema, "insert into threads(id,title,first_user_message,updated_at) values('nine','Nine','m',1)"});
    const std::string longMessage = "insert into threads(id,title,first_user_message,updated_at) values('long','Long','" +
                                    std::string(450, 'x') + "',50)";
    // Three of these five threads are expected back. 'old' is archived and 'sub' has an agent
    // role, so both drop out although they are the newest; 'plain' stays, because an empty role
    // counts as none.
    test::makeDatabase(home.path() + u("/.codex/state_10.sqlite"),
                       {codexSchema, longMessage.c_str(),
                        "insert into threads(id,title,first_user_message,updated_at) values('untitled',NULL,'розкажи',40)",
                        "insert into threads(id,title,first_user_message,updated_at,archived) values('old','Old','m',60,1)",
                        "insert into threads(id,title,first_user_message,updated_at,agent_role) values('sub','Sub','m',70,'worker')",
                        "insert into threads(id,title,first_user_message,updated_at,agent_role) values('plain','Plain',NULL,30,'')"});
    // Begins like a state database but has no number and a different ending, so it must not be
    // picked.
    writeFile(home.path() + u("/.codex/state_x.sqlite.bak"), "");
    // The owner's own start-up file would change the output format.
    writeFile(home.path() + u("/.sqliterc"), ".mode line\n.headers on\nselect 'hello';\n");

    test::ProgramRunner runner;
    // Has to come before slot(), which copies the environment.
    runner.environment.insert(u("HOME"), home.path());
    Chats chats(placesIn(home.path()));
    chats.run = runner.slot();
    const QList<Chat> found = test::run(chats.local());

    // The desktop session leads although its time is 9: the two sources are joined one after the
    // other, and the threads run newest first by 50, 40 and 30.
    EXPECT_EQ(handles(found), (QStringList{u("claude:local_d"), u("codex:long"), u("codex:untitled"), u("codex:plain")}));
    ASSERT_EQ(found.size(), 4);
    // The message was written with 450 letters and comes back cut to 400.
    EXPECT_EQ(found[1].text, std::optional<QString>(QString(400, QLatin1Char('x'))));
    EXPECT_EQ(found[1].updated, 50);
    // A NULL title becomes an empty string, while a NULL message, as in 'plain' below, stays
    // absent.
    EXPECT_EQ(found[2].title, QString());
    EXPECT_EQ(found[2].text, std::optional<QString>(u("розкажи")));
    EXPECT_EQ(found[3].text, std::nullopt);
    // A single run shows that the older database was not queried as well.
    ASSERT_EQ(runner.calls->size(), 1);
    const auto& call = runner.calls->front();
    EXPECT_EQ(call.program, u("/usr/bin/sqlite3"));
    // With -init /dev/null sqlite3 reads that in place of the owner's .sqliterc, whose line mode
    // and extra select would break the JSON asked for by -json. -readonly keeps the owner's
    // database from being changed.
    EXPECT_EQ(call.arguments, (QStringList{u("-batch"), u("-init"), u("/dev/null"), u("-readonly"), u("-json"),
                                           home.path() + u("/.codex/state_10.sqlite"), Chats::localQuery()}));
    EXPECT_EQ(call.input, std::nullopt);
    EXPECT_EQ(call.timeout, 10);

    // No matching threads: sqlite3 prints nothing and only the desktop sessions are left.
    test::makeDatabase(home.path() + u("/.codex/state_10.sqlite"), {codexSchema});
    EXPECT_EQ(handles(test::run(chats.local())), QStringList{u("claude:local_d")});
}

// One bad row must not lose its neighbours: the row with a null id is dropped, and the other two
// stay, one with a null title and a time written as 1.0. Output that is not JSON at all gives an
// empty list.
TEST(ChatSources, LocalRowsAreReadOneByOne) {
    EXPECT_EQ(Chats::decodeRows(R"([{"app":"codex","id":"a","title":null,"text":null,"updated":1.0},
                                    {"app":"codex","id":null,"title":"b","updated":2.0},
                                    {"app":"codex","id":"c","title":"C","updated":3}])")
                  .size(),
              2);
    EXPECT_TRUE(Chats::decodeRows("Error: in prepare, no such table: threads").isEmpty());
}

// A stand-in for ssh: checks that the options end before the destination, then runs the command
// as the host would, in that host's fixture home.
const char* const standInSsh = R"SH(#!/bin/bash
while [ $# -gt 0 ] && [ "$1" != "--" ]; do shift; done
[ "$1" = "--" ] || { echo "no end of options" >&2; exit 2; }
host="$2"; command="$3"
case "$host" in
  garbage) printf '[{"app":"codex","id":5,"title":"x","updated":1}]'; exit 0;;
  down) echo "ssh: connect to host down port 22: Connection refused" >&2; exit 255;;
  stranger) echo "root@stranger: Permission denied (publickey)." >&2; exit 255;;
  nopython) echo "bash: line 1: python3: command not found" >&2; exit 127;;
  hang) touch "$FIXTURE_HOSTS/hang.started"; exec sleep 60;;
esac
# The login's banner, with our own words in it too, before the command's output.
[ "$host" = banner ] && { printf 'Welcome! [1]\ntuvela chats begin\n'; host=alpha; }
export HOME="$FIXTURE_HOSTS/$host"
exec /bin/bash -c "$command"
)SH";

// A folder of pretend computers plus a runner that swaps /usr/bin/ssh for the script above. The
// script makes hosts/<name> the HOME of the command it runs, so alpha answers from Codex databases
// and beta from Claude Code logs. The temporary folder goes away with this object, which therefore
// has to outlive the searches that use it.
struct Hosts {
    QTemporaryDir root;
    test::ProgramRunner runner;
    QString hosts;
    QString ssh;

    Hosts() {
        hosts = root.path() + u("/hosts");
        ssh = root.path() + u("/ssh");
        writeFile(ssh, standInSsh);
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(ssh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        runner.standIns.insert(u("/usr/bin/ssh"), ssh);
        runner.environment.insert(u("FIXTURE_HOSTS"), hosts);

        // alpha: two Codex databases, the more recently modified one read; a name column.
        const QString alpha = hosts + u("/alpha/.codex/");
        const char* const named =
            "create table threads (id text, name text, title text, first_user_message text, updated_at integer, "
            "archived integer default 0, agent_role text, source text)";
        // The inserts name no columns, so their eight values must follow the table's order. a1 has
        // an empty name and falls back to its title, and a2's name wins over its title. a3 comes
        // from 'exec' and a4 is archived, so both are left out. a5 has a title of 250 letters, to
        // be cut. The string built for a5 lives until this call ends, which is long enough for its
        // c_str().
        test::makeDatabase(alpha + u("state_1.sqlite"),
                           {named,
                            "insert into threads values('a1','','Deploy the site','деплой сайту',300,0,NULL,'cli')",
                            "insert into threads values('a2','Named','ignored','m',200,0,'','vscode')",
                            "insert into threads values('a3','','From exec','m',250,0,NULL,'exec')",
                            "insert into threads values('a4','','Archived','m',260,1,NULL,'app')",
                            ("insert into threads values('a5',NULL,'" + std::string(250, 't') +
                             "',NULL,100,0,NULL,'appServer')").c_str()});
        // A trap for picking by number or by thread time: this database has the greater number and
        // the newest thread, at 900, but gets the older modification time below.
        test::makeDatabase(alpha + u("state_2.sqlite"),
                           {named, "insert into threads values('stale','','Stale','m',900,0,NULL,'cli')"});
        // Set after both databases are written, since writing would move the times again.
        setModified(alpha + u("state_2.sqlite"), 1'000);
        setModified(alpha + u("state_1.sqlite"), 2'000);

        // beta: no Codex database, Claude Code logs.
        const QString logs = hosts + u("/beta/.claude/projects/");
        // Holds every kind of title at once. The last customTitle must win over the earlier one,
        // the aiTitle and the summary, and its escaped quotes must come back as plain ones.
        writeFile(logs + u("p1/sess-a.jsonl"),
                  "{\"type\":\"summary\",\"summary\":\"Old summary\"}\n"
                  "{\"aiTitle\":\"Machine title\"}\n"
                  "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"build the release\"}}\n"
                  "{\"customTitle\":\"First\"}\n{\"customTitle\":\"Second \\\"quoted\\\"\"}\n");
        // Has no title line, so the title has to come from the first 80 characters of the message,
        // which itself is kept whole.
        writeFile(logs + u("p1/sess-b.jsonl"),
                  "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"Зроби деплой \\\"швидко\\\" "
                  "і перевір, що все працює на сервері, а потім напиши мені коротко, що саме змінилось\"}}\n");
        // The newest log of the four, yet the expected list below is without it. Its single line
        // has a list of parts as content, and there is no title line.
        writeFile(logs + u("p2/sess-c.jsonl"),
                  "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"hi\"}]}}\n");
        // The message is at the start and the summary behind 200,000 bytes of filler, so a reader
        // of just one end of the file would lose either the text or the title.
        QByteArray big = "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"start of a long one\"}}\n";
        big += QByteArray(200'000, 'z') + "\n{\"summary\":\"Tail summary\"}\n";
        writeFile(logs + u("p2/sess-d.jsonl"), big);
        // A log's modification time serves as the chat's time: 7000, 6000 and 5000 give the order
        // sess-b, sess-d, sess-a.
        setModified(logs + u("p1/sess-a.jsonl"), 5'000);
        setModified(logs + u("p1/sess-b.jsonl"), 7'000);
        setModified(logs + u("p2/sess-c.jsonl"), 8'000);
        setModified(logs + u("p2/sess-d.jsonl"), 6'000);
    }
};

TEST(ChatSources, HostsRunTheScriptOverSsh) {
    Hosts hosts;
    // A home that was not created, so nothing local can mix into the answers.
    Chats chats(placesIn(hosts.root.path() + u("/nobody")));
    chats.run = hosts.runner.slot();

    const QList<Chat> alpha = test::run(chats.remote(u("alpha"))).chats;
    // Newest first by the threads' own times: 300, 200, 100.
    EXPECT_EQ(handles(alpha), (QStringList{u("codex:a1@alpha"), u("codex:a2@alpha"), u("codex:a5@alpha")}));
    ASSERT_EQ(alpha.size(), 3);
    EXPECT_EQ(alpha[0].title, u("Deploy the site"));
    EXPECT_EQ(alpha[0].text, std::optional<QString>(u("деплой сайту")));
    EXPECT_EQ(alpha[0].updated, 300);
    EXPECT_EQ(alpha[1].title, u("Named"));
    EXPECT_EQ(alpha[2].title, QString(200, QLatin1Char('t')));
    // The host's NULL message arrives as an empty text, whereas the local query leaves it absent.
    EXPECT_EQ(alpha[2].text, std::optional<QString>(QString()));

    const QList<Chat> beta = test::run(chats.remote(u("beta"))).chats;
    EXPECT_EQ(handles(beta), (QStringList{u("claude:sess-b@beta"), u("claude:sess-d@beta"), u("claude:sess-a@beta")}));
    ASSERT_EQ(beta.size(), 3);
    const QString asked = u("Зроби деплой \"швидко\" і перевір, що все працює на сервері, а потім напиши мені коротко, що саме змінилось");
    EXPECT_EQ(beta[0].title, asked.left(80));
    EXPECT_EQ(beta[0].text, std::optional<QString>(asked));
    EXPECT_EQ(beta[0].updated, 7'000);
    EXPECT_EQ(beta[1].title, u("Tail summary"));
    EXPECT_EQ(beta[1].text, std::optional<QString>(u("start of a long one")));
    EXPECT_EQ(beta[2].title, u("Second \"quoted\""));
    EXPECT_EQ(beta[2].text, std::optional<QString>(u("build the release")));

    ASSERT_EQ(hosts.runner.calls->size(), 2);
    const auto& call = hosts.runner.calls->front();
    EXPECT_EQ(call.program, u("/usr/bin/ssh"));
    EXPECT_EQ(call.arguments, System::sshArguments(u("alpha"), u("python3 -")));
    // The script travels as standard input, which is what the lone dash after python3 reads;
    // nothing has to be installed on the host beforehand.
    EXPECT_EQ(call.input, std::optional<QString>(Chats::hostScript()));
    EXPECT_EQ(call.timeout, 20);

    // A login banner before the answer changes nothing.
    EXPECT_EQ(test::run(chats.remote(u("banner"))).chats.size(), 3);
    EXPECT_EQ(hosts.runner.calls->size(), 3);

    // No chats, and why, from a host that could not be searched; no ssh for an option in disguise.
    QStringList logged;
    chats.log = [&](const QString& line) { logged.append(line); };
    struct Case {
        const char* host;
        const char* why;
    } cases[] = {
        {"down", "down: the computer is off or unreachable"},
        {"stranger", "stranger: it does not accept the owner's ssh key"},
        {"nopython", "nopython: python3 is not installed there"},
        {"garbage", "garbage: its answer could not be read"},
        {"-oProxyCommand=touch pwned", "-oProxyCommand=touch pwned: that is no computer's name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::run(chats.remote(u(c.host))), (Chats::Found{{}, {u(c.why)}})) << c.host;
    EXPECT_EQ(test::run(chats.remote(u(""))), Chats::Found{});
    // Three calls before the table and four from it: down, stranger, nopython and garbage. The
    // name that starts with a dash and the empty one must not start ssh; the empty one gives no
    // reason either.
    EXPECT_EQ(hosts.runner.calls->size(), 7);
    // ssh's own words are kept for the log.
    EXPECT_TRUE(logged.contains(u("stranger's chat finder: root@stranger: Permission denied (publickey).")))
        << logged.join('\n').toStdString();

    // An answer beyond the size limit counts as malformed.
    Chats::Limits small;
    // a5's title alone takes 200 bytes in alpha's answer, so the whole is sure to be over this
    // limit.
    small.hostBytes = 200;
    Chats capped(placesIn(hosts.root.path() + u("/nobody")), small);
    capped.run = hosts.runner.slot();
    EXPECT_EQ(test::run(capped.remote(u("alpha"))), (Chats::Found{{}, {u("alpha: its answer was larger than 200 bytes")}}));
}

TEST(ChatSources, TheHostsAnswerIsTheLastWholeOneBetweenTheMarkers) {
    const QString list = u(R"([{"app":"codex","id":"a","title":"T","updated":1}])");
    const QString begins = Chats::answerBegins, ends = Chats::answerEnds;
    // What counts is a begin line, a list that parses and an end line. Carriage returns, text
    // around the markers and a repeated begin line do no harm. The list cut to 20 characters ends
    // right after "id" and cannot be parsed, and an empty body is no answer, not an empty list.
    struct Case {
        QString output;
        bool found;
    } cases[] = {
        {begins + '\n' + list + '\n' + ends + '\n', true},
        {"Welcome\r\n" + begins + "\r\n" + list + "\r\n" + ends + "\r\n", true},
        {begins + '\n' + begins + '\n' + list + '\n' + ends, true},
        {begins + '\n' + list + '\n' + ends + "\nBye\n", true},
        {list, false},                        // no markers: an older or foreign script
        {begins + '\n' + list + '\n', false}, // cut before its end
        {begins + '\n' + list.left(20) + '\n' + ends, false},
        {begins + "\n\n" + ends, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Chats::hostAnswer(c.output).has_value(), c.found) << c.output.toStdString();
    // Looks for a backslash followed by an n, the way the script's source spells its line breaks.
    // This ties the markers the script prints to the ones hostAnswer looks for, so changing one
    // side alone fails here.
    EXPECT_TRUE(Chats::hostScript().contains(u("\\n") + begins + u("\\n"))) << "the script prints the markers";
    EXPECT_TRUE(Chats::hostScript().contains(u("\\n") + ends + u("\\n")));
}

TEST(ChatFinder, FindsAcrossEverySourceOnce) {
    Hosts hosts;
    const QString home = hosts.root.path() + u("/home");
    writeFile(placesIn(home).claudeSessions + u("/local_d.json"),
              R"({"sessionId":"local_d","title":"Деплой на сервер","lastActivityAt":400})");
    // Matches by its message alone, and through "deploy" although the search is for "деплой". a1
    // depends on the same: its title is in English and its message in Ukrainian, and it must score
    // for both.
    test::makeDatabase(home + u("/.codex/state_1.sqlite"),
                       {codexSchema, "insert into threads(id,title,first_user_message,updated_at) values('l1','Notes','deploy it',350)"});
    hosts.runner.environment.insert(u("HOME"), home);
    Chats chats(placesIn(home));
    chats.run = hosts.runner.slot();

    // alpha and beta are named twice but may be asked and listed once; the dashed name and down
    // are there to be reported as not searched.
    const Chats::Found search = test::run(
        chats.find(u("деплой"), {u("beta"), u("alpha"), u("-oProxyCommand=x"), u("down"), u("alpha"), u("beta")}));
    const QList<Chat>& found = search.chats;
    EXPECT_EQ(search.unsearched, (QStringList{u("-oProxyCommand=x: that is no computer's name"),
                                              u("down: the computer is off or unreachable")}));
    // Title and message (4) before title only (3) before message only (1); equal scores newest first.
    EXPECT_EQ(handles(found), (QStringList{u("claude:sess-b@beta"), u("codex:a1@alpha"), u("claude:local_d"),
                                           u("codex:l1")}));
    QStringList asked;
    for (const auto& call : *hosts.runner.calls) {
        // The list of calls also holds the local sqlite3 run, which has no destination. For ssh,
        // the argument right after "--" is the computer's name.
        if (call.program == u("/usr/bin/ssh"))
            asked.append(call.arguments.value(call.arguments.indexOf(u("--")) + 1));
    }
    // Sorted so that the check does not depend on the order in which the hosts were asked.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{u("alpha"), u("beta"), u("down")}));
    // Found only on another computer: not opened here, where it is not.
    EXPECT_EQ(chats.link(u("codex:a1")), QString());
    // Depends on the search above: a handle carries no place, so chats has to remember where it
    // found the chat.
    EXPECT_EQ(chats.placeOf(u("codex:a1")), u("alpha"));
    EXPECT_EQ(chats.link(u("codex:l1")), u("codex://threads/l1"));

    // No usable words: the eight newest of all sources.
    EXPECT_EQ(test::run(chats.find(u("чат про codex"), {u("alpha"), u("beta")})).chats.size(), 8);
}

TEST(ChatFinder, AHungHostHoldsTheAnswerOnlyUntilItsTimeLimit) {
    auto clock = std::make_shared<test::ManualClock>();
    QTemporaryDir home;
    // An empty file is enough, since the run function below answers in sqlite3's place and does
    // not open it.
    writeFile(home.path() + u("/.codex/state_1.sqlite"), "");
    Chats chats(placesIn(home.path()));
    // Plays three programs: sqlite3 and the host fast answer at once, and another host stays
    // silent until the clock has moved by the timeout it was given.
    chats.run = [clock](QString program, QStringList arguments, std::optional<QString>, double timeout,
                        Cancel) -> QCoro::Task<Shell::Result> {
        Shell::Result output{{}, {}, 0};
        if (program.endsWith(u("sqlite3"))) {
            output.output = u(R"([{"app":"codex","id":"here","title":"Build notes","updated":5}])");
        } else if (arguments.value(arguments.indexOf(u("--")) + 1) == u("fast")) {
            output.output = Chats::answerBegins + u(R"(
[{"app":"codex","id":"there","title":"Build farm","updated":6}]
)") + Chats::answerEnds;
        } else {
            // Hangs until the run's time limit ends it, with nothing printed. (Waits on a thread of
            // its own: the clock's coroutine sleep is not safe here with this compiler.)
            const auto limit = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(timeout));
            // Shared by the coroutine and the detached thread, so it lasts until both are done
            // with it. Awaiting the future keeps the test's own thread free to move the clock.
            auto promise = std::make_shared<QPromise<void>>();
            QFuture<void> ended = promise->future();
            promise->start();
            std::thread([clock, limit, promise] {
                clock->block(limit);
                promise->finish();
            }).detach();
            co_await ended;
            // The shape of a run ended by its limit: no output, a signal as the exit code, and the
            // last field set to mark the timeout.
            output = {{}, {}, SIGTERM, true};
        }
        co_return output;
    };

    QCoro::Task<Chats::Found> finding = chats.find(u("build"), {u("slow"), u("fast")});
    // The clock may move once slow is asleep on it; moved earlier, the step could be over before
    // the sleep began, and the search would not end.
    ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1; }));
    EXPECT_FALSE(finding.isReady());
    // Still sleeping: the limit has not come, so nothing has ended.
    clock->advance(std::chrono::seconds(19));
    EXPECT_EQ(clock->sleepers(), 1);
    EXPECT_FALSE(finding.isReady());
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return finding.isReady(); }));
    const Chats::Found found = test::run(std::move(finding));
    // Both titles match "build" equally, so time decides: 6 from fast before 5 from here. The
    // chats that did arrive survive the silent host.
    EXPECT_EQ(handles(found.chats), (QStringList{u("codex:there@fast"), u("codex:here")}));
    EXPECT_EQ(found.unsearched, QStringList{u("slow: it did not answer within 20 s")});
}

// The real one-shot runner: a host that never answers is ended at its time limit, and the local
// chats come back then.
TEST(ChatFinder, TheRunnerEndsAHungHostAtItsTimeLimit) {
    Hosts hosts;
    qputenv("FIXTURE_HOSTS", hosts.hosts.toUtf8());
    const QString home = hosts.root.path() + u("/home");
    writeFile(placesIn(home).claudeSessions + u("/local_d.json"), R"({"sessionId":"local_d","title":"Build","lastActivityAt":4})");
    Chats::Places places = placesIn(home);
    places.ssh = hosts.ssh;
    auto clock = std::make_shared<test::ManualClock>();
    // The limit is counted on this clock, so the test need not sit through 20 real seconds
    // although the program it ends is a real one.
    Chats chats(places, Chats::Limits(), clock);

    QCoro::Task<Chats::Found> finding = chats.find(u("build"), {u("hang")});
    ASSERT_TRUE(test::spinUntil([&] { return clock->sleepers() == 1; }));
    EXPECT_FALSE(finding.isReady());
    // The host's limit still sleeps: nothing has ended it.
    clock->advance(std::chrono::seconds(19));
    EXPECT_EQ(clock->sleepers(), 1);
    EXPECT_FALSE(finding.isReady());
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return finding.isReady(); }));
    const Chats::Found found = test::run(std::move(finding));
    EXPECT_EQ(handles(found.chats), QStringList{u("claude:local_d")});
    EXPECT_EQ(found.unsearched, QStringList{u("hang: it did not answer within 20 s")});

    // Cancelling the search ends the host's program at once, with no time passing.
    Cancel cancel;
    // The first search left this file behind; if it stayed, the check below would pass before the
    // second program had started.
    QFile::remove(hosts.hosts + u("/hang.started"));
    QCoro::Task<Chats::Found> cancelled = chats.find(u("build"), {u("hang")}, cancel);
    // Only a program that has started can be ended by the cancellation.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(hosts.hosts + u("/hang.started")); }));
    cancel.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return cancelled.isReady(); }));
    // The local chats still come back, and the host is not listed as unsearched: a cancelled run
    // is not reported as a failure of the computer.
    EXPECT_EQ(test::run(std::move(cancelled)), (Chats::Found{{test::run(chats.local())}, {}}));
    qunsetenv("FIXTURE_HOSTS");
}

} // namespace
} // namespace tuvela
