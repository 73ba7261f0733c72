/*
 * Runs the recorder's whole path against real files: events and sounds go into a temporary folder,
 * a transfer hands them to a shell script standing in for ssh, and the copies land in a second
 * temporary folder. The recorder works on its own thread, so a test queues calls, lets settle()
 * bring them to an end and then looks at the folders. Time comes from a manual clock, which lets
 * delays, retries and limits of minutes or days pass at once. The fixture collects the states and
 * log lines that the recorder reports, and pass() uses the number of states to tell when a
 * transfer has finished.
 */
#include "support/ManualClock.h"
#include "support/Tasks.h"
#include "Tuvela/Core/Records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include <mutex>

#include <signal.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// An ssh that runs the remote command here, with a home folder of its own for "the other
// computer"; it refuses the destination "refuse@box" and never answers "hang@box".
const char* standIn = R"(#!/bin/bash
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; break ;;
    -o) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
dest="$1"; shift
echo "$dest" >> "$REMOTE_HOME/../destinations"
if [ "$dest" = "refuse@box" ]; then
  cat > /dev/null
  echo "ssh: connect to host box port 22: Connection refused" >&2
  exit 255
fi
if [ "$dest" = "hang@box" ]; then
  echo $$ >> "$REMOTE_HOME/../hanging"
  sleep 600
  exit 0
fi
HOME="$REMOTE_HOME" exec bash -c "$1"
)";

// Sorted by name, which for the recorder's time-stamped names is also the order in time; tests
// rely on this when they take last() as the newest file. A folder that does not exist gives an
// empty list.
QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

QStringList withSuffix(const QString& folder, const QString& suffix) {
    QStringList names;
    for (const QString& name : entries(folder))
        if (name.endsWith(suffix))
            names.append(name);
    return names;
}

// A file that cannot be opened gives no lines. The newline at the end leaves an empty last piece
// after the split, which is skipped; a line that is not valid JSON throws and so fails the test.
std::vector<json> linesOf(const QString& path) {
    QFile in(path);
    std::vector<json> lines;
    if (!in.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : in.readAll().split('\n'))
        if (!line.isEmpty())
            lines.push_back(json::parse(line.toStdString()));
    return lines;
}

// Lines come file by file in name order and, within a file, in the order written, so a test can
// compare them by index with the calls it made.
std::vector<json> allLines(const QString& folder) {
    std::vector<json> lines;
    for (const QString& name : withSuffix(folder, ".jsonl"))
        for (json& line : linesOf(folder + "/" + name))
            lines.push_back(std::move(line));
    return lines;
}

// Makes a one-byte file of a chosen age, with its parent folders. The byte is flushed before the
// time is set, because a write reaching the disk afterwards would set the modification time back
// to the present.
void touch(const QString& path, const QDateTime& when) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// A quiet sine wave, 0.05 radians a sample. At the 16,000 samples a second that the tests expect,
// it is a tone of about 127 Hz, and `count` / 16,000 is its length in seconds.
Records::Samples tone(std::size_t count) {
    Records::Samples samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = float(0.3 * std::sin(double(i) * 0.05));
    return samples;
}

// Fixture with a fresh temporary folder for each test. `dir` is declared first because the paths
// below are built from it; `root` is not created here, so a test can check whether the recorder
// made it.
struct RecordsTest : ::testing::Test {
    QTemporaryDir dir;
    QString root = dir.filePath("data/Records");
    QString remoteHome = dir.filePath("remote/home");
    QString ssh = dir.filePath("ssh");
    // Starts at the computer's real time, so that ages reckoned from clock->wall() match the times
    // the file system itself gives to new files.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>(QDateTime::currentDateTime());
    std::unique_ptr<Records> records;

    // Guards `states` and `logged`: the recorder's callbacks fill them while the test's thread may
    // be polling stateCount().
    std::mutex lock;
    QStringList states;
    QStringList logged;

    // The script is closed before it is made executable, since its text must be on disk, and the
    // file no longer open for writing, when it is run. REMOTE_HOME goes into this process's
    // environment, from which the script inherits it.
    void SetUp() override {
        QDir().mkpath(remoteHome);
        QFile script(ssh);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(standIn);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("REMOTE_HOME", remoteHome.toUtf8());
        make();
    }

    // Called again by tests that need another timing: the new recorder replaces the one from
    // SetUp, so the callbacks have to be set anew each time. It must come before use(), or the
    // destination would be lost with the old recorder.
    void make(Records::Timing timing = {}) {
        records = std::make_unique<Records>(root, ssh, clock, timing);
        records->onState = [this](const QString& state) {
            std::lock_guard guard(lock);
            states.append(state);
        };
        records->log = [this](const QString& line) {
            std::lock_guard guard(lock);
            logged.append(line);
        };
    }

    // One state arrives for each finished transfer, empty on success and a message on failure, so
    // the count doubles as the number of transfers that have ended.
    int stateCount() {
        std::lock_guard guard(lock);
        return int(states.size());
    }

    // Moves time on, lets the recorder act, and waits for `transfers` more finished transfers.
    void pass(Duration by, int transfers = 0) {
        // Work queued so far has to run before the clock moves, or its delays would be reckoned
        // from the later time. The count is also taken before the move, so that a transfer that
        // ends very quickly is still noticed.
        records->settle();
        const int before = stateCount();
        clock->advance(by);
        records->settle();
        if (transfers > 0) {
            ASSERT_TRUE(test::spinUntil([&] { return stateCount() >= before + transfers; }, 20'000));
        }
        // The state may be reported before the recorder has finished its own follow-up, so one
        // more settle() precedes the test's checks.
        records->settle();
    }

    // The script adds a line at each run, so the size of the list is the number of times ssh was
    // started. No file means it has not run yet.
    QStringList destinations() {
        QFile in(dir.filePath("remote/destinations"));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Where the copies arrive: one folder for each sending computer, named by the same functions
    // that the recorder offers.
    QString remoteFolder() { return remoteHome + "/tuvela-records/" + Records::folder(Records::computer()); }
};

// Covers both ways of having no destination: never given, and taken away. In the first case not
// even the folder may appear, although phrases, live sound and text were all offered.
TEST_F(RecordsTest, WithoutADestinationNothingIsRecorded) {
    records->add("heard: привіт");
    records->phrase(tone(8000));
    records->hear(tone(20000));
    records->voice(true);
    records->hear(tone(20000));
    records->voice(false);
    records->settle();
    EXPECT_FALSE(QFileInfo::exists(root));

    // Switching on and straight off again must leave nothing behind for the text that follows, and
    // the folder must be closed to the group and to others.
    records->use("me@box");
    records->use(std::nullopt);
    records->add("later");
    records->settle();
    EXPECT_TRUE(entries(root).isEmpty());
    EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
}

// Lengths are samples / 16,000 rounded to the nearest tenth: 4,001 samples are 0.25006 s and give
// 0.3, 23,999 are 1.49994 s and give 1.5, and 24,800 are 1.55 s and give 1.6.
TEST_F(RecordsTest, PhrasesAreAacFilesWithTheirLengthInTenths) {
    records->use("me@box");
    const struct {
        std::size_t samples;
        double seconds;
    } cases[] = {{4001, 0.3}, {24000, 1.5}, {23999, 1.5}, {24800, 1.6}};
    // Exactly a quarter of a second is still too short to keep: it leaves neither a sound nor a
    // line, which is why four of each are expected from five calls. One sample more, the first
    // case, is kept.
    records->phrase(tone(4000));
    for (const auto& c : cases)
        records->phrase(tone(c.samples));
    records->settle();

    const QStringList sounds = withSuffix(root, ".m4a");
    ASSERT_EQ(sounds.size(), 4) << sounds.join(' ').toStdString();
    const std::vector<json> lines = allLines(root);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i]["seconds"].get<double>(), cases[i].seconds);
        EXPECT_TRUE(sounds.contains(QString::fromStdString(lines[i]["sound"].get<std::string>())));
        EXPECT_TRUE(lines[i].contains("t"));
    }

    // The sound is opened with libavformat to check what was really written, not just the file's
    // suffix. Stream information has to be read before the codec parameters can be relied on, and
    // the bit rate may lie 8,000 either side of 32,000.
    AVFormatContext* format = nullptr;
    const QByteArray path = QFile::encodeName(root + "/" + sounds.first());
    ASSERT_EQ(avformat_open_input(&format, path.constData(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    ASSERT_EQ(format->nb_streams, 1u);
    const AVCodecParameters* audio = format->streams[0]->codecpar;
    EXPECT_EQ(audio->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(audio->sample_rate, 16000);
    EXPECT_EQ(audio->ch_layout.nb_channels, 1);
    EXPECT_NEAR(double(audio->bit_rate), 32000.0, 8000.0);
    EXPECT_TRUE(QString::fromUtf8(format->iformat->name).contains("mp4"));
    avformat_close_input(&format);
}

// The delay of a year keeps transfers away: a successful one would remove the first file while the
// test still compares it with the next day's.
TEST_F(RecordsTest, EveryNewEventFileBeginsWithTheFacts) {
    Records::Timing slow;
    slow.delay = std::chrono::hours(24 * 365);
    make(slow);
    records->use("me@box");
    records->about({{"computer", "студія"}, {"brain", "codex gpt-6.1-terra low"}});
    records->add("heard: a/b");
    records->add("said: ok");
    records->settle();
    ASSERT_EQ(withSuffix(root, ".jsonl").size(), 1);
    const QString first = root + "/" + withSuffix(root, ".jsonl").first();
    QFile in(first);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray raw = in.readAll();
    EXPECT_TRUE(raw.contains("\"text\":\"heard: a/b\"")) << raw.toStdString();
    // "brain" comes first although "computer" was given first, because nlohmann's json keeps the
    // keys of an object sorted.
    EXPECT_TRUE(raw.startsWith("{\"about\":{\"brain\":"));
    const std::vector<json> lines = linesOf(first);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["about"]["computer"], "студія");
    EXPECT_EQ(lines[2]["text"], "said: ok");
    // Only the length of the time stamp is compared, 28 characters with milliseconds and zone
    // offset, since the date and the zone depend on where and when the test runs.
    const std::string t = lines[1]["t"];
    EXPECT_EQ(t.size(), std::string("2026-12-26T12:00:00.000+0200").size()) << t;

    // A day later the next event opens a second file. about() is not called again, so the recorder
    // must have kept the facts to repeat them at the top.
    clock->advance(24h);
    records->add("next day");
    records->settle();
    const QStringList files = withSuffix(root, ".jsonl");
    ASSERT_EQ(files.size(), 2);
    const std::vector<json> next = linesOf(root + "/" + files.last());
    ASSERT_EQ(next.size(), 2u);
    EXPECT_TRUE(next[0].contains("about"));
    EXPECT_EQ(next[1]["text"], "next day");
}

// Of the 40,000 samples heard before the voice starts, the last 16,000 are kept; with the 8,000
// that follow, that makes 24,000 samples, or 1.5 s. The repeated voice(true) must neither restart
// the phrase nor add another.
TEST_F(RecordsTest, LiveTalkPhrasesStartASecondEarlyAndAreCutEveryMinute) {
    Records::Timing slow;
    slow.delay = std::chrono::hours(24);
    make(slow);
    records->use("me@box");
    records->voice(false);
    records->hear(tone(40000));
    records->voice(true);
    records->voice(true);
    records->hear(tone(8000));
    records->voice(false);
    records->settle();
    std::vector<json> lines = allLines(root);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["seconds"].get<double>(), 1.5);

    // No sound came between the two phrases, so this one has no earlier second to take. Its 150 s
    // are cut whenever a piece reaches 61 s: 61 + 61 + 28 = 150, so no sample is lost or doubled
    // at a cut.
    records->voice(true);
    for (int i = 0; i < 150; ++i)
        records->hear(tone(16000));
    records->voice(false);
    records->settle();
    lines = allLines(root);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]["seconds"].get<double>(), 61.0);
    EXPECT_EQ(lines[2]["seconds"].get<double>(), 61.0);
    EXPECT_EQ(lines[3]["seconds"].get<double>(), 28.0);
    EXPECT_EQ(withSuffix(root, ".m4a").size(), 4);
}

// Age goes by modification time, not by the date in the name: the file named for 2020-01-03 but
// changed 13 days ago stays, while those of 15 days go. The notes stay at 30 days because their
// name is not one of the recorder's.
TEST_F(RecordsTest, SwitchingOnDeletesOnlyOwnFilesOlderThanTwoWeeks) {
    const QDateTime now = clock->wall();
    touch(root + "/2020-01-01-000000-000.jsonl", now.addDays(-15));
    touch(root + "/2020-01-02-000000-000.m4a", now.addDays(-15));
    touch(root + "/2020-01-03-000000-000.m4a", now.addDays(-13));
    touch(root + "/notes.txt", now.addDays(-30));
    records->use("me@box");
    records->settle();
    EXPECT_EQ(entries(root), (QStringList{"2020-01-03-000000-000.m4a", "notes.txt"}));
    records->use(std::nullopt);
    records->settle();
    EXPECT_EQ(entries(root), (QStringList{"2020-01-03-000000-000.m4a", "notes.txt"}));
}

// Files already waiting when the recorder is switched on are sent too, after the usual 20 s: none
// at 19 s, one transfer at 20 s. The name with an apostrophe does not count as the recorder's own,
// so that file is neither sent nor deleted.
TEST_F(RecordsTest, ATransferCarriesOwnFilesThereAndPrunesOldCopies) {
    const QDateTime old = clock->wall().addDays(-3);
    touch(root + "/2026-01-01-101010-100.m4a", old);
    touch(root + "/it's mine.jsonl", old);
    touch(remoteFolder() + "/2020-01-01-000000-000.jsonl", clock->wall().addDays(-20));
    touch(remoteFolder() + "/keep.txt", clock->wall().addDays(-20));

    records->use("me@box");
    pass(19s);
    EXPECT_TRUE(destinations().isEmpty());
    pass(1s, 1);
    EXPECT_EQ(states.last(), "");
    EXPECT_EQ(destinations(), QStringList{"me@box"});
    EXPECT_EQ(entries(root), QStringList{"it's mine.jsonl"});
    EXPECT_EQ(entries(remoteFolder()), (QStringList{"2026-01-01-101010-100.m4a", "keep.txt"}));
    // The copy keeps the time of the original instead of its arrival. Whole seconds are compared,
    // as fractions may be lost on the way.
    EXPECT_EQ(QFileInfo(remoteFolder() + "/2026-01-01-101010-100.m4a").lastModified().toSecsSinceEpoch(),
              old.toSecsSinceEpoch());
    // The owner's only there: the folders and the copy.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& path : {remoteFolder(), QFileInfo(remoteFolder()).path(), remoteFolder() + "/2026-01-01-101010-100.m4a"})
        EXPECT_EQ(QFile::permissions(path) & others, 0) << path.toStdString();
    EXPECT_TRUE(QDir(remoteFolder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no unpacking folder left";
}

// The wait runs from the first event and is not restarted by the second: "one" comes at 0 s, "two"
// at 10 s, nothing has gone at 19 s, and both go at 20 s. A restarted wait would have lasted until
// 30 s.
TEST_F(RecordsTest, EventsWithinTheDelayShareOneTransfer) {
    records->use("me@box");
    pass(20s);
    records->add("one");
    pass(10s);
    records->add("two");
    pass(9s);
    EXPECT_TRUE(destinations().isEmpty());
    pass(1s, 1);
    EXPECT_EQ(destinations().size(), 1);
    EXPECT_TRUE(withSuffix(root, ".jsonl").isEmpty());
    ASSERT_EQ(withSuffix(remoteFolder(), ".jsonl").size(), 1);
    EXPECT_EQ(allLines(remoteFolder()).size(), 2u);

    // The earlier file has been sent and removed here, so the next event opens a file with a new
    // name and the copy already there is not overwritten.
    records->add("three");
    pass(20s, 1);
    EXPECT_EQ(withSuffix(remoteFolder(), ".jsonl").size(), 2);
}

// The script exits with 255, as ssh does on a connection error. The state names the destination
// for the user, while ssh's own words go to the log.
TEST_F(RecordsTest, AFailedTransferKeepsTheFilesAndTriesAgainInFiveMinutes) {
    records->use("refuse@box");
    records->add("heard: раз");
    pass(20s, 1);
    EXPECT_EQ(states.last(), "Не передано на refuse@box. Спробую ще раз");
    ASSERT_GE(logged.size(), 2);
    EXPECT_EQ(logged[0], "records: not sent");
    EXPECT_TRUE(logged.last().startsWith("records' ssh: ")) << logged.join('|').toStdString();
    EXPECT_TRUE(logged.last().contains("Connection refused"));
    const qsizetype first = logged.size();
    EXPECT_EQ(withSuffix(root, ".jsonl").size(), 1);

    // The retry is due 300 s after the failure, so 299 s bring no second run. The second failure
    // logs as many lines as the first, hence twice the count.
    pass(299s);
    EXPECT_EQ(destinations().size(), 1);
    pass(1s, 1);
    EXPECT_EQ(destinations().size(), 2);
    EXPECT_EQ(logged.size(), 2 * first);
    EXPECT_EQ(withSuffix(root, ".jsonl").size(), 1);
}

TEST_F(RecordsTest, ATransferThatTakesTooLongIsEndedAndTriedAgain) {
    records->use("hang@box");
    records->add("heard: раз");
    pass(20s);
    // The script must really have started before the clock moves on, or the time limit would be
    // tried on a transfer that is not yet running. No finished transfer is awaited in the pass
    // before, since this one does not answer.
    ASSERT_TRUE(test::spinUntil([&] { return destinations().size() == 1; }));
    // The limit runs on the manual clock: at 119 s nothing is reported, at 120 s the transfer is
    // ended, though the script would sleep for ten real minutes.
    pass(119s);
    EXPECT_EQ(stateCount(), 0);
    pass(1s, 1);
    EXPECT_EQ(states.last(), "Не передано на hang@box. Спробую ще раз");
    ASSERT_GE(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("records: not sent, ended after the time limit of 120 s")) << logged[0].toStdString();
    EXPECT_EQ(withSuffix(root, ".jsonl").size(), 1);
    pass(300s);
    EXPECT_TRUE(test::spinUntil([&] { return destinations().size() == 2; }));
}

// The script writes down its process number, so the test can follow that very process after the
// recorder is gone.
TEST_F(RecordsTest, DestroyingTheRecorderWaitsForNoWorkAndEndsATransferUnderWay) {
    records->use("hang@box");
    records->add("heard: раз");
    pass(20s);
    const QString hanging = dir.filePath("remote/hanging");
    ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(hanging) && destinations().size() == 1; }));
    QFile pidFile(hanging);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t ssh = pid_t(pidFile.readAll().trimmed().toInt());
    // An unreadable number becomes 0, which kill() would take as the test's own process group, and
    // the wait below could not end.
    ASSERT_GT(ssh, 0);
    // A minute of sound keeps the recorder busy a while; a short phrase waits behind it.
    records->phrase(tone(960'000));
    records->phrase(tone(8000));
    const int told = stateCount();
    // kill() with signal 0 sends nothing and only asks whether the process exists; it fails once
    // the process has ended and been reaped. Of the sounds, the long one may still be completed,
    // but the short one queued behind it must be dropped.
    records.reset();
    // The transfer's processes end once the recorder's thread has finished what it was doing.
    ASSERT_TRUE(test::spinUntil([&] { return ::kill(ssh, 0) != 0; }, 60'000));
    EXPECT_LE(withSuffix(root, ".m4a").size(), 1) << "work queued before the end was still done";
    // A transfer cut off by the recorder's end is not a failure to report: no further state and no
    // log line may come.
    EXPECT_EQ(stateCount(), told);
    std::lock_guard guard(lock);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

// ssh would read a destination with a leading dash as an option. The refusal comes before anything
// is recorded or started, and it is final: after 320 s there is still no run and just one log
// line.
TEST_F(RecordsTest, ADestinationThatLooksLikeAnOptionIsRefused) {
    records->use("-oProxyCommand=touch " + dir.filePath("owned"));
    records->add("heard: x");
    pass(20s);
    pass(300s);
    EXPECT_TRUE(destinations().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("owned")));
    EXPECT_TRUE(entries(root).isEmpty());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("records: refused"));
}

// Each other character becomes one dash and neighbouring dashes are not merged, so " (2)" turns
// into "--2-"; Cyrillic letters count as letters. own() judges the whole name, so a further suffix
// or an apostrophe rules it out.
TEST(RecordsNames, FolderKeepsLettersAndDigitsOnly) {
    EXPECT_EQ(Records::folder("Ann's Mini (2)"), "Ann-s-Mini--2-");
    EXPECT_EQ(Records::folder("Мій ноут"), "Мій-ноут");
    EXPECT_TRUE(Records::own("2026-12-26-120000-000.m4a"));
    EXPECT_FALSE(Records::own("2026-12-26-120000-000.m4a.part"));
    EXPECT_FALSE(Records::own("x'.jsonl"));
    EXPECT_FALSE(Records::computer().isEmpty());
    EXPECT_EQ(Records::system().count('.'), 2);
}

} // namespace
} // namespace tuvela
