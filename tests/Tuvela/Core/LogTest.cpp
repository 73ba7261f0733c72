#include "support/ManualClock.h"
#include "MemorySecrets.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tuvela {
namespace {

struct LogTest : ::testing::Test {
    QTemporaryDir dir;
    QString file = dir.filePath("state/Tuvela/Tuvela.log");
    std::shared_ptr<test::ManualClock> clock =
        std::make_shared<test::ManualClock>(QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7), Qt::UTC));
    Log log{file, clock};
};

TEST_F(LogTest, FirstLineMakesTheFolderAndAnOwnerOnlyFile) {
    log.add("rests");
    EXPECT_EQ(log.read(), "2026-01-31T09:05:07Z rests\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogTest, LinesAreAppendedInOrderAndTextIsKeptAsItIs) {
    log.add("first");
    clock->advance(std::chrono::seconds(61));
    log.add("heard: два\nрядки");
    const QByteArray content = log.read();
    EXPECT_EQ(content, QString("2026-01-31T09:05:07Z first\n2026-01-31T09:06:08Z heard: два\nрядки\n").toUtf8());

    QFile::remove(file);
    log.add("again");
    EXPECT_EQ(log.read(), "2026-01-31T09:06:08Z again\n");
}

TEST_F(LogTest, StartsAnewOnlyPastTheLimit) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    for (const qint64 size : {Log::limit, Log::limit + 1}) {
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray(size, 'x'));
        }
        log.add("next");
        const QByteArray content = log.read();
        if (size > Log::limit)
            EXPECT_EQ(content, "2026-01-31T09:05:07Z next\n");
        else
            EXPECT_EQ(content.size(), size + 26);
    }
}

TEST_F(LogTest, RecorderGetsTheBareTextUnlessNotRecordedAndKeysNeverShow) {
    QStringList recorded;
    log.setRecorder([&](const QString& text) { recorded.append(text); });
    log.add("front: Firefox");
    log.add("records: not sent", false);
    EXPECT_EQ(recorded, QStringList{"front: Firefox"});

    Keychain keychain(std::make_shared<test::MemorySecrets>());
    keychain.setWaiting("openrouter", "sk-or-v1-log-secret");
    log.add("brain: key sk-or-v1-log-secret refused");
    EXPECT_FALSE(log.read().contains("sk-or-v1-log-secret"));
    EXPECT_EQ(recorded.last(), "brain: key [key] refused");
}

TEST_F(LogTest, ManyThreadsLoseNoLine) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                log.add(QStringLiteral("t%1 %2").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    const QList<QByteArray> lines = log.read().split('\n');
    EXPECT_EQ(lines.size(), 1001);
    // One thread's lines keep their order.
    int last = -1;
    for (const QByteArray& line : lines)
        if (line.contains(" t2 ")) {
            const int n = line.mid(line.lastIndexOf(' ') + 1).toInt();
            EXPECT_EQ(n, last + 1);
            last = n;
        }
}

} // namespace
} // namespace tuvela
