#include "Tuvela/SelfTest/OwnStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tuvela {
namespace {

// A home planted in a shared output folder is never the one the self-test takes: each run makes
// a fresh folder only its user can enter, and gives the environment back at its end.
TEST(OwnStore, MakesAFreshPrivateHomeEvenWhereAHomeIsAlreadyPlanted) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath("home/.config/Tuvela")));
    const QByteArray before = qgetenv("HOME");
    QString first;
    {
        OwnStore store(folder.path());
        first = store.home;
        ASSERT_FALSE(first.isEmpty());
        EXPECT_NE(QFileInfo(first).fileName(), QStringLiteral("home"));
        EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        struct stat seen {};
        ASSERT_EQ(::lstat(QFile::encodeName(first).constData(), &seen), 0);
        EXPECT_TRUE(S_ISDIR(seen.st_mode));
        EXPECT_EQ(seen.st_mode & 0777, 0700u);
        EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(first));
        EXPECT_TRUE(qgetenv("XDG_CONFIG_HOME").startsWith(QFile::encodeName(first)));
        OwnStore second(folder.path());
        EXPECT_NE(second.home, first);
    }
    EXPECT_EQ(qgetenv("HOME"), before);
}

TEST(OwnStore, LeavesTheEnvironmentAloneWhenNoHomeCanBeMade) {
    const QByteArray before = qgetenv("HOME");
    OwnStore store(QStringLiteral("/nonexistent/folder/for/the/self-test"));
    EXPECT_TRUE(store.home.isEmpty());
    EXPECT_EQ(qgetenv("HOME"), before);
}

} // namespace
} // namespace tuvela
