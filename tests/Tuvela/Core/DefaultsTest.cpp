#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"

#include "support/FileModes.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace tuvela {
namespace {

using test::fixtureBytes;
using test::heldToFileModes;

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A defaults file the program cannot take as an object is the owner's data still: the first write
// moves it aside whole and only then writes the new key.
TEST(Defaults, UnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    struct Case {
        const char* name;
        QByteArray bytes;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"cut short", fixtureBytes("defaults-cut.json"), 0600},
        {"not an object", QByteArrayLiteral("[\"settings\"]"), 0600},
        {"not UTF-8 JSON at all", QByteArrayLiteral("\xff\xfe{\x00"), 0600},
        {"mode 0200", fixtureBytes("defaults.json"), 0200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Tuvela/defaults.json");
        write(file, c.bytes);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);

        Defaults defaults(file);
        ASSERT_TRUE(heldToFileModes([&] {
            EXPECT_EQ(Settings::load(defaults), Settings{});
            EXPECT_EQ(defaults.flag("quickModel"), std::nullopt);
            EXPECT_TRUE(defaults.setFlag("quickModel", false));
        }));

        const QString aside = file + ".unreadable";
        ::chmod(QFile::encodeName(aside).constData(), 0600);
        EXPECT_EQ(bytesOf(aside), c.bytes);
        EXPECT_EQ(bytesOf(file), "{\n  \"quickModel\": false\n}\n");

        // A second unreadable file goes beside the first, never over it.
        write(file, "{");
        Defaults later(file);
        ASSERT_TRUE(later.remove("quickModel"));
        EXPECT_EQ(bytesOf(aside), c.bytes);
        EXPECT_EQ(bytesOf(file + ".unreadable-2"), "{");
    }
}

TEST(Defaults, NothingIsWrittenWhileTheUnreadableFileCannotBeMoved) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Tuvela");
    const QString file = folder + "/defaults.json";
    write(file, fixtureBytes("defaults-cut.json"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);

    Defaults defaults(file);
    ASSERT_TRUE(heldToFileModes([&] {
        EXPECT_FALSE(defaults.setFlag("quickModel", true));
        EXPECT_FALSE(defaults.remove("face"));
    }));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_EQ(bytesOf(file), fixtureBytes("defaults-cut.json"));
    EXPECT_FALSE(QFile::exists(file + ".unreadable"));
}

TEST(Defaults, ReadableFileKeepsEveryKeyOnWrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.json");
    write(file, fixtureBytes("defaults.json"));
    Defaults defaults(file);
    const Settings stored = Settings::load(defaults);
    EXPECT_EQ(stored.brain, BrainKind::claude);
    ASSERT_TRUE(defaults.setFlag("quickModel", false));
    EXPECT_FALSE(QFile::exists(file + ".unreadable"));
    Defaults again(file);
    EXPECT_EQ(Settings::load(again), stored);
    EXPECT_EQ(again.flag("quickModel"), false);
    EXPECT_FALSE(again.value("face").isEmpty());
}

} // namespace
} // namespace tuvela
