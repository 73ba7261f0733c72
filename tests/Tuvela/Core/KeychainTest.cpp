#include "MemorySecrets.h"
#include "Tuvela/Core/Keychain.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using Outcome = SecretStore::Outcome;

struct KeychainTest : ::testing::Test {
    std::shared_ptr<test::MemorySecrets> store = std::make_shared<test::MemorySecrets>();
    Keychain keychain{store};
};

TEST_F(KeychainTest, KeysAreTrimmedAndBlankOnesRemoved) {
    EXPECT_EQ(keychain.set("gemini", "  AIza-secret-1\n"), "");
    EXPECT_EQ(store->items.value("gemini"), "AIza-secret-1");
    EXPECT_EQ(keychain.key("gemini"), "AIza-secret-1");

    EXPECT_EQ(keychain.set("gemini", "second-value-2"), "");
    EXPECT_EQ(store->items.size(), 1);
    EXPECT_EQ(keychain.key("gemini"), "second-value-2");

    EXPECT_EQ(keychain.set("gemini", " \n\t"), "");
    EXPECT_FALSE(store->items.contains("gemini"));
    EXPECT_EQ(store->writes, 2);
    EXPECT_EQ(keychain.key("gemini"), "");
    const int reads = store->reads;
    EXPECT_EQ(keychain.key("gemini"), "");
    EXPECT_EQ(store->reads, reads);
}

TEST_F(KeychainTest, ReadsAreCachedPerAccountUntilThatAccountIsWritten) {
    store->items.insert("openai", "sk-openai-key");
    EXPECT_EQ(keychain.key("openai"), "sk-openai-key");
    EXPECT_EQ(keychain.key("openrouter"), "");
    EXPECT_EQ(store->reads, 2);

    store->items.insert("openai", "changed-elsewhere");
    EXPECT_EQ(keychain.key("openai"), "sk-openai-key");
    EXPECT_EQ(keychain.key("openrouter"), "");
    EXPECT_EQ(store->reads, 2);

    keychain.set("openrouter", "sk-or-new-key");
    EXPECT_EQ(keychain.key("openai"), "sk-openai-key");
    EXPECT_EQ(keychain.key("openrouter"), "sk-or-new-key");
    EXPECT_EQ(store->reads, 3);
}

TEST_F(KeychainTest, UnreadableStoreReadsEmptyAndIsAskedAgain) {
    store->items.insert("voice-azure", "azure-key-123");
    store->failing = Outcome::failed;
    EXPECT_EQ(keychain.key("voice-azure"), "");
    store->failing.reset();
    EXPECT_EQ(keychain.key("voice-azure"), "azure-key-123");

    store->items.insert("voice-google", QByteArray("ab\xff\xfe" "cd", 6));
    EXPECT_EQ(keychain.key("voice-google"), QString::fromUtf8("ab\xff\xfe" "cd", 6));
    EXPECT_TRUE(keychain.key("voice-google").contains(QChar::ReplacementCharacter));
}

// Saving replaces the key in one step: a save that fails keeps the old key.
TEST_F(KeychainTest, AFailedSaveKeepsTheOldKeyAndSaysSo) {
    keychain.set("speech-server", "old-server-key");
    for (const Outcome outcome : {Outcome::failed, Outcome::unavailable}) {
        store->failing = outcome;
        const QString message = keychain.set("speech-server", "new-server-key");
        EXPECT_TRUE(message.startsWith("Не вдалося зберегти ключ")) << message.toStdString();
        store->failing.reset();
        EXPECT_EQ(store->items.value("speech-server"), "old-server-key");
        EXPECT_EQ(keychain.key("speech-server"), "old-server-key");
    }
    EXPECT_EQ(store->removes, 0);
}

TEST_F(KeychainTest, KnownKeysAreRedacted) {
    keychain.set("openai", "sk-proj-redact-me-42");
    store->items.insert("gemini", "AIzaRedactMe77");
    keychain.key("gemini");
    EXPECT_EQ(Keychain::redact("key sk-proj-redact-me-42 and AIzaRedactMe77."), "key [key] and [key].");
    keychain.set("voice-azure", "short");
    EXPECT_EQ(Keychain::redact("a short word"), "a short word");
}

// Without any secret service the key is refused, and nothing lands in a file instead.
TEST(SecretService, WithoutAServiceNothingIsWrittenInTheClear) {
    if (!qEnvironmentVariableIsEmpty("TUVELA_DESKTOP") || !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is here";
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    qunsetenv("DISPLAY");
    {
        Keychain keychain(SecretStore::system(Keychain::service));
        EXPECT_FALSE(keychain.set("openai", "sk-never-in-a-file").isEmpty());
        EXPECT_EQ(keychain.key("openai"), "");
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    if (!oldDisplay.isEmpty())
        qputenv("DISPLAY", oldDisplay);
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

TEST_F(KeychainTest, TellsWhenNoStoreAnswers) {
    EXPECT_EQ(keychain.trouble(), "");
    store->failing = Outcome::unavailable;
    EXPECT_EQ(keychain.key("gemini"), "");
    EXPECT_EQ(keychain.trouble(), "Немає сховища паролів: ключ не збережеться");
    EXPECT_NE(keychain.set("gemini", "AIza-secret-1"), "");
    EXPECT_NE(keychain.trouble(), "");
    store->failing = Outcome::failed;
    EXPECT_EQ(keychain.key("openai"), "");
    EXPECT_EQ(keychain.trouble(), "Сховище паролів не відповідає: ключ не збережеться");
    store->failing.reset();
    EXPECT_EQ(keychain.set("gemini", "AIza-secret-1"), "");
    EXPECT_EQ(keychain.trouble(), "");
}

} // namespace
} // namespace tuvela
