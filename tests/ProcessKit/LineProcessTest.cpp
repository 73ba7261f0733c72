/*
 * Checks a child process that talks in lines of JSON: objects it prints are delivered one by one,
 * objects sent to it are written as lines, and its end is reported with a status and the tail of
 * its error output. Small shell scripts play the child. Reading happens on other threads, so
 * results are gathered under a lock and the tests wait for a condition instead of sleeping.
 * Callbacks are set before the start, and a test that gathers results waits for the exit before it
 * leaves.
 */
#include "Kernel/TuvelaError.h"
#include "ProcessKit/LineProcess.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// The script gets only this PATH and runs in /tmp, so the settings of whoever runs the tests do
// not reach it.
Launch shell(const QString& script) {
    return Launch{"/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}}, "/tmp"};
}

// What a child gave: its objects and its exit message, gathered from the reading threads.
struct Heard {
    std::mutex lock;
    std::vector<Json> objects;
    std::optional<QString> exit;
    size_t objectsAtExit = 0;

    // The callbacks keep a pointer to this object. In the tests it is declared after the process
    // and so destroyed first, which is why the exit must have been heard by then.
    void attach(LineProcess& process) {
        process.onObject = [this](const Json& object) {
            std::lock_guard guard(lock);
            objects.push_back(object);
        };
        process.onExit = [this](int status, const QString& errors) {
            const QString message = LineProcess::exitMessage(status, errors);
            std::lock_guard guard(lock);
            exit = message;
            // Counted under the same lock as the exit message, so it shows how many objects had
            // arrived at that very moment.
            objectsAtExit = objects.size();
        };
    }
    bool ended() {
        std::lock_guard guard(lock);
        return exit.has_value();
    }
};

TEST(LineProcess, DeliversObjectLinesOnlyInOrder) {
    // The array, the number, the bare word and the empty line are skipped. The third object
    // arrives in pieces and ends in \r\n, so parts must be joined until a newline comes. The last
    // one has no newline and is not delivered.
    LineProcess process(shell(R"(printf '{"a":1}\n{"b":2}\n'; printf '[1,2]\n42\nhello\n\n'; )"
                              R"(printf '{"c"'; sleep 0.05; printf ':'; sleep 0.05; printf '3}\r\n{"never":1}')"));
    Heard heard;
    heard.attach(process);
    process.start();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }));
    // No lock is taken here, because nothing is added after the exit has been reported.
    ASSERT_EQ(heard.objects.size(), 3u);
    EXPECT_EQ(heard.objects[0], Json({{"a", 1}}));
    EXPECT_EQ(heard.objects[1], Json({{"b", 2}}));
    EXPECT_EQ(heard.objects[2], Json({{"c", 3}}));
    EXPECT_EQ(*heard.exit, "код 0. ");
}

TEST(LineProcess, ExitMessageCarriesStatusAndErrorTail) {
    QString thousand = QString(400, 'a') + QString(600, 'b');
    // The tail is 600 characters, so of the 400 a's and 600 b's only the b's remain. A child
    // killed by a signal reports the signal's number, here 9. Colour codes and the final newline
    // are removed.
    struct Case {
        QString script, message;
    } cases[] = {
        {"printf 'oops\\n' >&2; exit 1", "код 1. oops"},
        {"printf '" + thousand + "' >&2; exit 2", "код 2. " + QString(600, 'b')},
        {"kill -9 $$", "код 9. "},
        {"printf '\\033[31moops\\033[0m\\n' >&2; exit 1", "код 1. oops"},
    };
    for (const auto& c : cases) {
        LineProcess process(shell(c.script));
        Heard heard;
        heard.attach(process);
        process.start();
        ASSERT_TRUE(spinUntil([&] { return heard.ended(); })) << c.script.toStdString();
        EXPECT_EQ(*heard.exit, c.message) << c.script.toStdString();
        EXPECT_FALSE(process.isRunning());
    }
}

// An agent program writes coloured tracing to standard error even without a terminal.
TEST(LineProcess, ColouredErrorTailIsPlainAndStartsAtAWholeLine) {
    LineProcess process(shell(R"(i=10; while [ $i -lt 60 ]; do
printf '\033[2m2026-05-01T10:00:00.0%sZ\033[0m \033[31mERROR\033[0m \033[2mcodex_core::client\033[0m: stream lost\n' $i >&2
i=$((i+1)); done; printf 'fatal: gone\n' >&2; exit 3)"));
    Heard heard;
    heard.attach(process);
    process.start();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }));
    const QString message = *heard.exit;
    ASSERT_TRUE(message.startsWith("код 3. 2026-05-01T10:00:00.0")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("ERROR codex_core::client: stream lost\nfatal: gone")) << message.toStdString();
    EXPECT_FALSE(message.contains(QChar(0x1b)));
    EXPECT_FALSE(message.contains("[0m"));
    // The 7 is the length of "код 3. ", which stands before the tail.
    EXPECT_LE(message.size(), 600 + 7);
    // Without its colours a traced line takes 63 characters with its newline, and the final one
    // takes 11. That leaves 589 of the 600 for traced lines, nine whole ones and a part of a
    // tenth, and the part must be dropped.
    for (const QString& line : message.mid(7).split(u'\n'))
        EXPECT_TRUE(line.startsWith("2026-") || line == "fatal: gone") << line.toStdString();
}

TEST(LineProcess, ErrorTailCountsUserPerceivedCharacters) {
    // Each accented letter is two code units but one character. Keeping 600 characters therefore
    // keeps 1200 units, and counting units would return only 300 letters.
    QString accented = QString::fromUtf8("e\u0301");
    QString text = "x" + accented.repeated(700);
    EXPECT_EQ(LineProcess::lastCharacters(text, 600), accented.repeated(600));
    EXPECT_EQ(LineProcess::lastCharacters("short", 600), "short");
}

TEST(LineProcess, ExitIsReportedAfterTheLastLines) {
    LineProcess process(shell(R"(i=0; while [ $i -lt 3000 ]; do echo "{\"n\":$i}"; i=$((i+1)); done; exit 0)"));
    Heard heard;
    heard.attach(process);
    process.start();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }, 20000));
    // The child exits right after its last line, so this count is reached only if the output is
    // read to its end before the exit is reported.
    EXPECT_EQ(heard.objectsAtExit, 3000u);
}

TEST(LineProcess, SendWritesOneCompactLineAndConcurrentSendsNeverInterleave) {
    // cat sends each line back, so what was written can be read as objects. exec puts cat in the
    // shell's place, and stopping the process then reaches cat itself.
    LineProcess process(shell("exec cat"));
    Heard heard;
    heard.attach(process);
    process.start();
    process.send(Json{{"id", 1}});
    ASSERT_TRUE(spinUntil([&] { std::lock_guard g(heard.lock); return heard.objects.size() == 1; }));
    EXPECT_EQ(heard.objects[0], Json({{"id", 1}}));

    // Lines far longer than a pipe's buffer, from four threads at once.
    std::string big(200000, 'x');
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 10; ++i)
                process.send(Json{{"w", w}, {"i", i}, {"pad", big}});
        });
    for (auto& writer : writers)
        writer.join();
    // One object from before and four times ten from the threads make 41. Lines mixed together
    // would not parse as objects, and the count would never be reached.
    ASSERT_TRUE(spinUntil([&] { std::lock_guard g(heard.lock); return heard.objects.size() == 41; }, 20000));
    // Starts at 1 because the first object has no "pad".
    for (size_t i = 1; i < heard.objects.size(); ++i)
        EXPECT_EQ(heard.objects[i]["pad"].get<std::string>().size(), big.size());
    process.stop();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }));
}

TEST(LineProcess, InvalidTextIsSentReplacedNotDropped) {
    LineProcess process(shell("exec cat"));
    Heard heard;
    heard.attach(process);
    process.start();
    // Neither 0xff nor 0xfe can occur in UTF-8, so each becomes one replacement character and the
    // text around them is kept.
    process.send(Json{{"text", std::string("ok \xff\xfe end")}});
    ASSERT_TRUE(spinUntil([&] { std::lock_guard g(heard.lock); return heard.objects.size() == 1; }));
    EXPECT_EQ(QString::fromStdString(heard.objects[0]["text"].get<std::string>()), QString::fromUtf8("ok \uFFFD\uFFFD end"));
    process.stop();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); })) << "the child ends before the test does";
}

TEST(LineProcess, StrayInvalidByteFromTheChildCostsOneCharacter) {
    // \377 is the octal form of the byte 0xff, which makes the line invalid UTF-8 although its
    // JSON is whole.
    LineProcess process(shell(R"(printf '{"text":"a\377b"}\n')"));
    Heard heard;
    heard.attach(process);
    process.start();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }));
    ASSERT_EQ(heard.objects.size(), 1u);
    EXPECT_EQ(QString::fromStdString(heard.objects[0]["text"].get<std::string>()), QString::fromUtf8("a\uFFFDb"));
}

TEST(LineProcess, SendingToAChildThatHasGoneFailsWithoutEndingUs) {
    LineProcess process(shell("exit 0"));
    Heard heard;
    heard.attach(process);
    process.start();
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }));
    // Writing to a pipe nobody reads raises SIGPIPE, which by default ends the writer. Reaching
    // the exception shows that the signal did not end this process.
    EXPECT_THROW(process.send(Json{{"id", 1}}), TuvelaError);
}

TEST(LineProcess, StartFailsForAMissingProgramOrFolder) {
    // A start that succeeds gives an empty text, which fails the comparisons below.
    auto failure = [](LineProcess& process) {
        try {
            process.start();
        } catch (const TuvelaError& e) {
            return e.message();
        }
        return QString();
    };
    LineProcess missing(Launch{"/nonexistent/agent", {}, {}, "/tmp"});
    EXPECT_EQ(failure(missing), "Не вдалося запустити /nonexistent/agent: немає такого файлу");
    // The program exists this time, so the message has to name the folder as the cause.
    LineProcess noFolder(Launch{"/bin/cat", {}, {}, "/nonexistent/folder"});
    EXPECT_EQ(failure(noFolder), "Не вдалося запустити /bin/cat: немає теки /nonexistent/folder");
    EXPECT_FALSE(noFolder.isRunning());
}

TEST(LineProcess, StopEscalatesWhenTheChildIgnoresTerm) {
    auto clock = std::make_shared<test::ManualClock>();
    // The object is printed after the trap is set, so once it arrives TERM is known to be ignored.
    // The loop uses shell built-ins only and carries on when its input ends.
    LineProcess process(shell("trap '' TERM; echo '{\"up\":1}'; while :; do read x || :; done"), clock);
    Heard heard;
    heard.attach(process);
    process.start();
    ASSERT_TRUE(spinUntil([&] { std::lock_guard g(heard.lock); return heard.objects.size() == 1; }));
    process.stop();
    // Waits until the stopping side sleeps on the manual clock, so that the five seconds below
    // pass for a wait that has already begun.
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
    EXPECT_TRUE(process.isRunning());
    clock->advance(5s);
    ASSERT_TRUE(spinUntil([&] { return heard.ended(); }));
    // Status 9 is the KILL signal, sent once the wait after TERM had run out.
    EXPECT_EQ(*heard.exit, "код 9. ");
}

} // namespace
} // namespace tuvela
