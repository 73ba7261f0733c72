/*
 * Checks how the command line picks the start mode, and how the permissions report is built,
 * written and produced by the real program. The mode test is a table of argument lists. The
 * permission tests first use made-up checks inside this process, then run the program as a child
 * in a bare environment and read the file it leaves. The last test maps the installed desktop
 * tools to the command that opens the sound settings.
 */
#include "Tuvela/Core/Permissions.h"
#include "Tuvela/Core/StartMode.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tuvela {
namespace {

using Kind = StartMode::Kind;

TEST(StartMode, TheArgumentsChooseTheMode) {
    // The mode goes by rank, not by position: selftest beats load, and load beats permissions. The
    // word after the option is taken as the folder even if it looks like an option, as with
    // "--selftest --load"; only "hearing" is set apart and leaves the folder at /tmp. Of two
    // --selftest options the first counts, giving "a". Without a path --permissions has nowhere to
    // write, so the application starts normally.
    struct Case {
        QStringList arguments; // after the program's own path
        Kind kind;
        QString folder;
        bool hearing;
        QString report;
        bool update;
    } cases[] = {
        {{}, Kind::application, "", false, "", false},
        {{"--update"}, Kind::application, "", false, "", true},
        {{"--selftest"}, Kind::selfTest, "/tmp", false, "", false},
        {{"--selftest", "/out"}, Kind::selfTest, "/out", false, "", false},
        {{"--selftest", "--load"}, Kind::selfTest, "--load", false, "", false},
        {{"--selftest", "/out", "hearing"}, Kind::selfTest, "/out", true, "", false},
        {{"--selftest", "hearing"}, Kind::selfTest, "/tmp", true, "", false},
        {{"--load"}, Kind::load, "/tmp", false, "", false},
        {{"--load", "/l"}, Kind::load, "/l", false, "", false},
        {{"--permissions", "/p.txt"}, Kind::permissions, "", false, "/p.txt", false},
        {{"--permissions"}, Kind::application, "", false, "", false},
        {{"--permissions", "/p.txt", "--load", "/l"}, Kind::load, "/l", false, "", false},
        {{"--load", "/l", "--selftest"}, Kind::selfTest, "/tmp", false, "", false},
        {{"x", "--selftest", "a", "--selftest", "b"}, Kind::selfTest, "a", false, "", false},
    };
    for (const Case& c : cases) {
        // The program's own path comes first, as in a real argument list, and must not be read as
        // an option.
        const StartMode mode = StartMode::from(QStringList{"/usr/bin/tuvela"} + c.arguments);
        // Names the arguments in the message of whichever expectation below fails.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(mode.kind, c.kind);
        EXPECT_EQ(mode.folder, c.folder);
        EXPECT_EQ(mode.hearing, c.hearing);
        EXPECT_EQ(mode.report, c.report);
        EXPECT_EQ(mode.update, c.update);
    }
}

TEST(Permissions, TheReportIsSortedWithoutAFinalLineFeedAndReplacesTheFile) {
    // Counts requests to the owner; reading, reporting and writing must leave it at zero.
    int asked = 0;
    // Each entry holds a name, a check and a way to ask. They are deliberately out of order:
    // current() keeps this order, and report() does the sorting.
    Permissions permissions({{"Керування комп'ютером", [] { return true; }, [&] { ++asked; }},
                             {"Бачити екран", [] { return false; }, [] {}},
                             {"Контакти", [] { return true; }, [] {}},
                             {"Мікрофон", [] { return false; }, [] {}}});
    const auto states = permissions.current();
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states[0].first, "Керування комп'ютером");
    const QString report = Permissions::report(states);
    EXPECT_EQ(report, "Бачити екран=false\nКерування комп'ютером=true\nКонтакти=true\nМікрофон=false");
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new report, so a write that did not cut the file first would leave a tail of
    // this text behind.
    old.write("an older and much longer report than the new one\n\n\n");
    old.close();
    EXPECT_TRUE(Permissions::write(path, report));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(in.readAll()), report);
    // A missing parent folder is not created; the write just returns false.
    EXPECT_FALSE(Permissions::write(dir.filePath("no/such/folder/report.txt"), report));
    EXPECT_EQ(asked, 0);
}

// The real program, with no display and no session bus: the report and nothing else. No
// contacts folder is nothing to ask for; one that cannot be read is missing.
TEST(Permissions, TheProgramWritesItsReportWithoutADisplay) {
    for (const bool unreadable : {false, true}) {
        if (unreadable && geteuid() == 0)
            continue; // every folder is readable to root
        QTemporaryDir dir;
        const QString path = dir.filePath("permissions.txt");
        if (unreadable) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath("data/contacts")));
            // No permission bits at all: the folder exists but its owner cannot list it.
            QFile(dir.filePath("data/contacts")).setPermissions(QFileDevice::Permissions());
        }
        QProcess program;
        // Starts empty instead of copying this process's environment, so no display or session bus
        // address reaches the program. The home and XDG folders point into the temporary one,
        // which keeps the owner's real settings and contacts out of the result.
        QProcessEnvironment bare;
        bare.insert("PATH", "/usr/bin:/bin");
        bare.insert("HOME", dir.path());
        bare.insert("XDG_DATA_HOME", dir.filePath("data"));
        bare.insert("XDG_STATE_HOME", dir.filePath("state"));
        bare.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        program.setProcessEnvironment(bare);
        program.start(TUVELA_PROGRAM, {"--permissions", path});
        ASSERT_TRUE(program.waitForFinished(60000));
        // Checked apart from the exit code, which means nothing after a crash.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
        // Only the contacts line differs between the two rounds; the other three stay false in
        // both.
        const QStringList expected{"Бачити екран=false", "Керування комп'ютером=false",
                                   unreadable ? "Контакти=false" : "Контакти=true", "Мікрофон=false"};
        EXPECT_EQ(lines, expected);
        // Nothing else was made: no log, no settings.
        EXPECT_FALSE(QFile::exists(dir.filePath("state/Tuvela/Tuvela.log")));
        EXPECT_FALSE(QFile::exists(dir.filePath("config/Tuvela/defaults.json")));
        // Gives the owner the rights back before the temporary folder is deleted at the end of the
        // round. In the first round the folder does not exist and the call has no effect.
        QFile(dir.filePath("data/contacts")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
    }
}

TEST(Permissions, TheMicrophoneIsAskedForInTheDesktopsSoundSettings) {
    // The expected program is a full path followed by its arguments. With several tools installed
    // pavucontrol goes before gnome-control-center; an unrelated program gives an empty list, the
    // same as none.
    struct Case {
        QStringList installed;
        QStringList program;
    } cases[] = {
        {{}, {}},
        {{"pavucontrol", "gnome-control-center"}, {"/usr/bin/pavucontrol"}},
        {{"gnome-control-center"}, {"/usr/bin/gnome-control-center", "sound"}},
        {{"systemsettings"}, {"/usr/bin/systemsettings", "kcm_pulseaudio"}},
        {{"firefox"}, {}},
    };
    for (const Case& c : cases) {
        // Acts like a search for an executable: a full path when found, an empty string when not.
        const auto find = [&c](const QString& name) {
            return c.installed.contains(name) ? "/usr/bin/" + name : QString();
        };
        EXPECT_EQ(Permissions::soundSettings(find), c.program) << c.installed.join(' ').toStdString();
    }
}

} // namespace
} // namespace tuvela
