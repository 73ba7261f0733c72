#include "Tuvela/SettingsWindow/Model/Autostart.h"

#include "support/Printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tuvela {
namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(Autostart, TheEntryLivesInTheConfigFolder) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/somewhere", 1);
    EXPECT_EQ(Autostart::defaultFile(), "/tmp/somewhere/autostart/tuvela.desktop");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(Autostart::defaultFile().endsWith("/.config/autostart/tuvela.desktop"));
    if (!saved.isNull())
        ::setenv("XDG_CONFIG_HOME", saved.constData(), 1);
}

TEST(Autostart, EnableWritesDisableRemovesAndTheStateIsReadBack) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/autostart/tuvela.desktop";
    const Autostart autostart("/opt/Tuvela.app/bin/tuvela", file);
    EXPECT_FALSE(autostart.enabled());
    ASSERT_TRUE(autostart.enable());
    EXPECT_TRUE(autostart.enabled());
    const QByteArray text = contents(file);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=/opt/Tuvela.app/bin/tuvela\n"));
    EXPECT_TRUE(text.contains("\nIcon=ua.tuvela.Tuvela\n"));
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(autostart.enabled());
    EXPECT_TRUE(autostart.disable()) << "nothing to remove is no failure";
}

TEST(Autostart, AnEntryTheDesktopWouldSkipIsOff) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/tuvela.desktop";
    const Autostart autostart("/bin/tuvela", file);
    const QList<std::pair<QByteArray, bool>> entries{
        {"[Desktop Entry]\nType=Application\nExec=tuvela\n", true},
        {"[Desktop Entry]\nType=Application\nExec=tuvela\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=tuvela\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Link\nExec=tuvela\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {"[Other]\nType=Application\nExec=tuvela\n", false},
        {"", false},
    };
    for (const auto& [text, on] : entries) {
        write(file, text);
        EXPECT_EQ(autostart.enabled(), on) << text.toStdString();
    }
}

TEST(Autostart, ExecArgumentsAreQuotedAsTheFormatReserves) {
    const QList<std::pair<QString, QString>> cases{
        {"/usr/bin/tuvela", "/usr/bin/tuvela"},
        {"/home/me/My Apps/tuvela", "\"/home/me/My Apps/tuvela\""},
        {"/home/me/100%/tuvela", "/home/me/100%%/tuvela"},
        {"/x/$HOME/t", "\"/x/\\\\$HOME/t\""},
        {"/x/a\"b", "\"/x/a\\\\\"b\""},
    };
    for (const auto& [argument, quoted] : cases)
        EXPECT_EQ(Autostart::quoted(argument), quoted) << argument.toStdString();
    QTemporaryDir dir;
    EXPECT_FALSE(Autostart("/x/a\nb", dir.path() + "/t.desktop").enable());
    EXPECT_FALSE(Autostart(std::nullopt, dir.path() + "/t.desktop").enable()) << "a build tree has nothing to start";
}

} // namespace
} // namespace tuvela
