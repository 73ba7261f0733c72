#include "ProcessKit/Shell.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/SettingsWindow.h"
#include "Tuvela/SettingsWindow/TalkPage.h"

#include "support/Printers.h"
#include "support/Tasks.h"

#include <QDirIterator>
#include <QTest>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

// What the desktop's keyring holds for the account, asked with the desktop's own tool.
QString lookup(const QString& account) {
    Shell::Result result = test::run(Shell::run("/usr/bin/secret-tool",
                                                {"lookup", "server", Keychain::service, "user", account}, std::nullopt, 20));
    return result.output.trimmed();
}

// Whether any file below the folders holds the bytes.
QStringList filesHolding(const QByteArray& bytes, const QStringList& folders) {
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.size() < 50'000'000 && file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
                found << file.fileName();
        }
    }
    return found;
}

void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// The key field over the desktop's real keychain: saved, shown masked, replaced in one step and
// emptied, and never written anywhere in the clear.
TEST(KeysOnTheDesktop, TheKeyFieldKeepsKeysInTheSecretService) {
    if (qEnvironmentVariableIsEmpty("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop's Secret Service (scripts/desktop.sh)";
    // The application's own keychain: one store per process (the secret-service jobs keep to the
    // thread they first ran on).
    Keychain& keychain = Keychain::shared();
    keychain.setWaiting("gemini", "");
    Settings settings;
    settings.talk = Talk::gemini;
    int changed = 0;
    SettingsLinks links;
    links.settings = [&] { return settings; };
    links.write = [&](const Settings& s) { settings = s; };
    links.keyChanged = [&] { ++changed; };
    SettingsWindow window(links);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ui::KeyField* field = window.talk()->keys["gemini"]->field();
    EXPECT_TRUE(field->troubleLabel()->isHidden()) << field->troubleLabel()->text().toStdString();

    const QString first = "AIza-desktop-secret-one";
    type(field->edit(), first);
    QTest::keyClick(field->edit(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return changed == 1; }, 20000)) << "the save landed";
    EXPECT_EQ(lookup("gemini"), first) << "in the desktop's keyring, read by another program";
    EXPECT_EQ(keychain.keyWaiting("gemini"), first);
    EXPECT_TRUE(field->savedMark()->isVisible());
    EXPECT_EQ(field->edit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(field->edit()->displayText().contains("AIza")) << "shown masked";

    const QString second = "AIza-desktop-secret-two";
    field->edit()->selectAll();
    type(field->edit(), second);
    QTest::keyClick(field->edit(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return changed == 2; }, 20000));
    EXPECT_EQ(lookup("gemini"), second) << "replaced in one step";
    EXPECT_EQ(keychain.keyWaiting("gemini"), second);

    // The desktop's fresh home holds every XDG folder but the runtime one; the keyring's own file
    // is there too, encrypted.
    const QStringList folders{qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_RUNTIME_DIR")};
    EXPECT_EQ(filesHolding(first.toUtf8(), folders), QStringList());
    EXPECT_EQ(filesHolding(second.toUtf8(), folders), QStringList());

    field->edit()->selectAll();
    type(field->edit(), "  ");
    QTest::keyClick(field->edit(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return changed == 3; }, 20000));
    EXPECT_EQ(lookup("gemini"), "");
    EXPECT_EQ(keychain.keyWaiting("gemini"), "");
    EXPECT_EQ(field->edit()->text(), "");
    EXPECT_FALSE(field->savedMark()->isVisible());
    EXPECT_FALSE(field->saveButton()->isVisible());
    EXPECT_EQ(changed, 3);
}

} // namespace
} // namespace tuvela
