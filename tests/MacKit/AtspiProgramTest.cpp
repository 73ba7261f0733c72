/*
 * Asks the reader about the test's own process and about a child it starts, and compares start,
 * folder and identifier with what Qt reports or the test launched.
 */
#include "MacKit/linux/AtspiSystem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tuvela;

// What the reader knows of a running program comes from /proc and needs no desktop.
TEST(AtspiPrograms, ProcessesAreKnownByTheirStartAndTheirFiles) {
    AtspiSystem ax;
    const auto self = ax.program(qint32(getpid()));
    ASSERT_TRUE(self);
    EXPECT_GT(self->started, 0u);
    EXPECT_EQ(self->folder, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    EXPECT_EQ(self->identifier, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(ax.program(qint32(getpid()))->started, self->started) << "the same process, the same start";

    QProcess child;
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    // The child must be read while it runs. The result is asserted only after the kill, so a
    // failed check leaves no sleep process behind.
    const auto other = ax.program(qint32(child.processId()));
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(other);
    // Equality is allowed, as both processes may start within one tick of the clock.
    EXPECT_GE(other->started, self->started);
    EXPECT_EQ(other->identifier, "sleep");
    EXPECT_FALSE(ax.program(qint32(child.processId()))) << "an ended process is not running";
    EXPECT_FALSE(ax.program(0));
    EXPECT_FALSE(ax.program(-1));
}
