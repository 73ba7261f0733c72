#include "MemorySecrets.h"
#include "Tuvela/Core/Keychain.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using Outcome = SecretStore::Outcome;

struct KeychainTest : ::testing::Test {
    std::shared_ptr<test::MemorySecrets> store = std::make_shared<test::MemorySecrets>();
    Keychain keychain{store};
    QString key(const QString& account) { return test::run(keychain.key(account)); }
    QString set(const QString& account, const QString& value) { return test::run(keychain.set(account, value)); }
};

TEST_F(KeychainTest, KeysAreTrimmedAndBlankOnesRemoved) {
    EXPECT_EQ(set("gemini", "  AIza-secret-1\n"), "");
    EXPECT_EQ(store->items.value("gemini"), "AIza-secret-1");
    EXPECT_EQ(key("gemini"), "AIza-secret-1");

    EXPECT_EQ(set("gemini", "second-value-2"), "");
    EXPECT_EQ(store->items.size(), 1);
    EXPECT_EQ(key("gemini"), "second-value-2");

    EXPECT_EQ(set("gemini", " \n\t"), "");
    EXPECT_FALSE(store->items.contains("gemini"));
    EXPECT_EQ(store->writes, 2);
    EXPECT_EQ(key("gemini"), "");
    const int reads = store->reads;
    EXPECT_EQ(key("gemini"), "");
    EXPECT_EQ(store->reads, reads);
}

TEST_F(KeychainTest, ReadsAreCachedPerAccountUntilThatAccountIsWritten) {
    store->items.insert("openai", "sk-openai-key");
    EXPECT_EQ(key("openai"), "sk-openai-key");
    EXPECT_EQ(key("openrouter"), "");
    EXPECT_EQ(store->reads, 2);

    store->items.insert("openai", "changed-elsewhere");
    EXPECT_EQ(key("openai"), "sk-openai-key");
    EXPECT_EQ(key("openrouter"), "");
    EXPECT_EQ(store->reads, 2);

    // What was saved is what the store holds: known without asking it again.
    set("openrouter", "sk-or-new-key");
    EXPECT_EQ(key("openai"), "sk-openai-key");
    EXPECT_EQ(key("openrouter"), "sk-or-new-key");
    EXPECT_EQ(store->reads, 2);
}

TEST_F(KeychainTest, UnreadableStoreReadsEmptyAndIsAskedAgain) {
    store->items.insert("voice-azure", "azure-key-123");
    store->failing = Outcome::failed;
    EXPECT_EQ(key("voice-azure"), "");
    store->failing.reset();
    EXPECT_EQ(key("voice-azure"), "azure-key-123");

    store->items.insert("voice-google", QByteArray("ab\xff\xfe" "cd", 6));
    EXPECT_EQ(key("voice-google"), QString::fromUtf8("ab\xff\xfe" "cd", 6));
    EXPECT_TRUE(key("voice-google").contains(QChar::ReplacementCharacter));
}

// Saving replaces the key in one step: a save that fails keeps the old key.
TEST_F(KeychainTest, AFailedSaveKeepsTheOldKeyAndSaysSo) {
    set("speech-server", "old-server-key");
    for (const Outcome outcome : {Outcome::failed, Outcome::unavailable}) {
        store->failing = outcome;
        const QString message = set("speech-server", "new-server-key");
        EXPECT_TRUE(message.startsWith("Не вдалося зберегти ключ")) << message.toStdString();
        store->failing.reset();
        EXPECT_EQ(store->items.value("speech-server"), "old-server-key");
        EXPECT_EQ(key("speech-server"), "old-server-key");
    }
    EXPECT_EQ(store->removes, 0);
}

TEST_F(KeychainTest, KnownKeysAreRedacted) {
    set("openai", "sk-proj-redact-me-42");
    store->items.insert("gemini", "AIzaRedactMe77");
    key("gemini");
    EXPECT_EQ(Keychain::redact("key sk-proj-redact-me-42 and AIzaRedactMe77."), "key [key] and [key].");
    set("voice-azure", "short");
    EXPECT_EQ(Keychain::redact("a short word"), "a short word");
}

// Without any secret service the key is refused, and nothing lands in a file instead. The test
// desktop always has a session bus, so the case runs in a child of this program without one.
TEST(SecretService, WithoutAServiceNothingIsWrittenInTheClear) {
    if (qEnvironmentVariableIsSet("TUVELA_KEYCHAIN_WITHOUT_BUS")) {
        Keychain keychain(SecretStore::system(Keychain::service));
        EXPECT_FALSE(test::run(keychain.set("openai", "sk-never-in-a-file")).isEmpty());
        EXPECT_EQ(test::run(keychain.key("openai")), "");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No bus to find: neither its address, nor the runtime folder's socket, nor an X display to
    // start one through.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    environment.insert("TUVELA_KEYCHAIN_WITHOUT_BUS", "1");
    QDir().mkpath(home.filePath("run"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SecretService.WithoutAServiceNothingIsWrittenInTheClear"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

// A store that answers only when the test lets it, as a secret service showing an unlock prompt.
class SlowSecrets final : public SecretStore {
public:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> asked = 0;

    Answer read(const QString&) override {
        ++asked;
        std::unique_lock guard(lock);
        // A guard against a hung test, not a timing under test.
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return open; });
        return {Outcome::ok, "slow-key-123", {}};
    }
    Answer write(const QString&, const QByteArray&) override { return read({}); }
    Answer remove(const QString&) override { return read({}); }
    void letGo() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
};

TEST(KeychainWaits, TheCallersThreadGoesOnWhileTheServiceTakesItsTime) {
    auto store = std::make_shared<SlowSecrets>();
    Keychain keychain(store);
    std::optional<QString> read, saved;
    auto reading = [&]() -> QCoro::Task<> { read = co_await keychain.key("gemini"); };
    auto saving = [&]() -> QCoro::Task<> { saved = co_await keychain.set("openai", "sk-slow-save"); };
    auto task1 = reading();
    auto task2 = saving();
    // Both calls have returned to this thread, which is free while the store holds them.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(test::spinUntil([&] { return ran && store->asked.load() >= 1; }));
    EXPECT_FALSE(read.has_value());
    EXPECT_FALSE(saved.has_value());
    store->letGo();
    ASSERT_TRUE(test::spinUntil([&] { return read.has_value() && saved.has_value(); }));
    EXPECT_EQ(*read, "slow-key-123");
    EXPECT_EQ(*saved, "");
}

// The main thread's form never waits for the store: a key not known yet reads empty while the
// store holds its read, and is there once the read is done; a saved key is there at once.
TEST(KeychainWaits, TheKeyNowNeverWaitsForTheService) {
    auto store = std::make_shared<SlowSecrets>();
    Keychain keychain(store);
    EXPECT_EQ(keychain.keyNow("gemini"), "");
    EXPECT_TRUE(test::spinUntil([&] { return store->asked.load() >= 1; }));
    EXPECT_EQ(keychain.keyNow("gemini"), "");
    store->letGo();
    EXPECT_TRUE(test::spinUntil([&] { return keychain.keyNow("gemini") == "slow-key-123"; }));
    EXPECT_EQ(store->asked.load(), 1);

    EXPECT_EQ(keychain.setWaiting("openai", " sk-saved-now "), "");
    EXPECT_EQ(keychain.keyNow("openai"), "sk-saved-now");
}

// A locked keyring whose prompt nobody answers, for one account only: the other accounts are
// read meanwhile, the waiting caller is told in bounded time, and the global pool (which the
// program's end awaits) holds none of it.
TEST(KeychainWaits, AStoreThatNeverAnswersHoldsUpOnlyItsOwnCaller) {
    struct Prompting final : SecretStore {
        SlowSecrets held;
        test::MemorySecrets others;
        Answer read(const QString& account) override {
            return account == "gemini" ? held.read(account) : others.read(account);
        }
        Answer write(const QString& account, const QByteArray& data) override { return others.write(account, data); }
        Answer remove(const QString& account) override { return others.remove(account); }
    };
    auto store = std::make_shared<Prompting>();
    store->others.items.insert("openai", "sk-answered-at-once");
    Keychain keychain(store, std::chrono::milliseconds(300));
    std::optional<QString> held;
    auto reading = [&]() -> QCoro::Task<> { held = co_await keychain.key("gemini"); };
    auto task = reading();
    ASSERT_TRUE(test::spinUntil([&] { return store->held.asked.load() >= 1; }));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_EQ(keychain.keyWaiting("openai"), "sk-answered-at-once");
    EXPECT_EQ(keychain.setWaiting("openrouter", "sk-saved-meanwhile"), "");

    ASSERT_TRUE(test::spinUntil([&] { return held.has_value(); }, 20000));
    EXPECT_EQ(*held, "");
    EXPECT_EQ(keychain.trouble(), "Сховище паролів не відповідає: ключ не збережеться");
    store->held.letGo();
    // Asked again once the store answers.
    EXPECT_TRUE(test::spinUntil([&] { return test::run(keychain.key("gemini")) == "slow-key-123"; }, 20000));
}

TEST_F(KeychainTest, TellsWhenNoStoreAnswers) {
    EXPECT_EQ(keychain.trouble(), "");
    store->failing = Outcome::unavailable;
    EXPECT_EQ(key("gemini"), "");
    EXPECT_EQ(keychain.trouble(), "Немає сховища паролів: ключ не збережеться");
    EXPECT_NE(set("gemini", "AIza-secret-1"), "");
    EXPECT_NE(keychain.trouble(), "");
    store->failing = Outcome::failed;
    EXPECT_EQ(key("openai"), "");
    EXPECT_EQ(keychain.trouble(), "Сховище паролів не відповідає: ключ не збережеться");
    store->failing.reset();
    EXPECT_EQ(set("gemini", "AIza-secret-1"), "");
    EXPECT_EQ(keychain.trouble(), "");
}

} // namespace
} // namespace tuvela
