#include "Tuvela/Core/Keychain.h"

#include <QSet>

#include <algorithm>

namespace tuvela {

namespace {

// Shorter texts are too likely to be ordinary words to be taken for a key.
constexpr int shortestKey = 8;

struct Seen {
    std::mutex lock;
    QSet<QString> keys;
};

Seen& seen() {
    static Seen* all = new Seen;
    return *all;
}

void remember(const QString& key) {
    if (key.size() < shortestKey)
        return;
    std::lock_guard guard(seen().lock);
    seen().keys.insert(key);
}

} // namespace

const QStringList& Keychain::accounts() {
    static const QStringList all{"gemini", "openai", "openrouter", "speech-server", "voice-google", "voice-azure"};
    return all;
}

Keychain::Keychain(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {}

Keychain& Keychain::shared() {
    // Never destroyed: the store's thread must outlive every caller, also at exit.
    static Keychain* keychain = new Keychain(SecretStore::system(service));
    return *keychain;
}

QString Keychain::key(const QString& account) {
    std::lock_guard guard(lock_);
    const auto cached = known_.constFind(account);
    if (cached != known_.constEnd())
        return *cached;
    const SecretStore::Answer answer = store_->read(account);
    last_ = answer.outcome;
    const QString value = answer.outcome == SecretStore::Outcome::ok ? QString::fromUtf8(answer.data) : QString();
    // A locked or unreachable store is asked again next time.
    if (answer.outcome == SecretStore::Outcome::ok || answer.outcome == SecretStore::Outcome::missing)
        known_.insert(account, value);
    remember(value.trimmed());
    return value;
}

QString Keychain::set(const QString& account, const QString& value) {
    const QString trimmed = value.trimmed();
    remember(trimmed);
    std::lock_guard guard(lock_);
    const SecretStore::Answer answer =
        trimmed.isEmpty() ? store_->remove(account) : store_->write(account, trimmed.toUtf8());
    known_.remove(account);
    last_ = answer.outcome;
    switch (answer.outcome) {
    case SecretStore::Outcome::ok:
        return {};
    case SecretStore::Outcome::missing:
        return trimmed.isEmpty() ? QString() : QStringLiteral("Не вдалося зберегти ключ");
    case SecretStore::Outcome::unavailable:
        return trimmed.isEmpty() ? QStringLiteral("Не вдалося видалити ключ: немає сховища паролів")
                                 : QStringLiteral("Не вдалося зберегти ключ: немає сховища паролів");
    case SecretStore::Outcome::failed:
        break;
    }
    return trimmed.isEmpty() ? QStringLiteral("Не вдалося видалити ключ") : QStringLiteral("Не вдалося зберегти ключ");
}

QString Keychain::trouble() {
    std::lock_guard guard(lock_);
    switch (last_) {
    case SecretStore::Outcome::unavailable: return QStringLiteral("Немає сховища паролів: ключ не збережеться");
    case SecretStore::Outcome::failed: return QStringLiteral("Сховище паролів не відповідає: ключ не збережеться");
    default: return {};
    }
}

QString Keychain::redact(const QString& text) {
    QList<QString> keys;
    {
        std::lock_guard guard(seen().lock);
        keys = seen().keys.values();
    }
    if (keys.isEmpty())
        return text;
    // Longest first, so a key that contains another is replaced whole.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString result = text;
    for (const QString& key : keys)
        result.replace(key, QStringLiteral("[key]"));
    return result;
}

} // namespace tuvela
