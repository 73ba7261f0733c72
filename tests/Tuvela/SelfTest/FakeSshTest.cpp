#include "Tuvela/SelfTest/RecordsScenario.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// The stand-in ssh runs only its last argument, with the home it was given, whatever that
// home's path holds.
TEST(FakeSsh, RunsTheRemoteCommandWithItsOwnHomeEvenWhenThePathHoldsQuotes) {
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("owner's \"home\" $HOME `x`")}) {
        const QString home = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(home));
        const QString script = dir.filePath("ssh-" + QString::number(qHash(name)));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fakeSsh(home).toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess ssh;
        ssh.start(script, {"-o", "BatchMode=yes", "server", "printf %s \"$HOME\""});
        ASSERT_TRUE(ssh.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(ssh.readAllStandardOutput()), home) << name.toStdString();
    }
}

} // namespace
} // namespace tuvela
