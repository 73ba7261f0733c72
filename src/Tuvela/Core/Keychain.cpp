#include "Tuvela/Core/Keychain.h"

#include <QSet>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <optional>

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

struct Keychain::State {
    std::shared_ptr<SecretStore> store;
    // Serialises the store calls.
    std::mutex lock;
    // Guards `known`, `asking` and `last`; never held through a store call, so `keyNow` and
    // `trouble` do not wait.
    std::mutex knownLock;
    QHash<QString, QString> known;
    QSet<QString> asking;
    SecretStore::Outcome last = SecretStore::Outcome::ok; // the store's last answer

    std::optional<QString> cached(const QString& account) {
        std::lock_guard guard(knownLock);
        const auto found = known.constFind(account);
        if (found == known.constEnd())
            return std::nullopt;
        return *found;
    }

    QString key(const QString& account) {
        std::lock_guard guard(lock);
        if (const std::optional<QString> value = cached(account))
            return *value;
        const SecretStore::Answer answer = store->read(account);
        const QString value = answer.outcome == SecretStore::Outcome::ok ? QString::fromUtf8(answer.data) : QString();
        {
            std::lock_guard knownGuard(knownLock);
            last = answer.outcome;
            // A locked or unreachable store is asked again next time.
            if (answer.outcome == SecretStore::Outcome::ok || answer.outcome == SecretStore::Outcome::missing)
                known.insert(account, value);
        }
        remember(value.trimmed());
        return value;
    }

    QString set(const QString& account, const QString& value) {
        const QString trimmed = value.trimmed();
        remember(trimmed);
        std::lock_guard guard(lock);
        const SecretStore::Answer answer =
            trimmed.isEmpty() ? store->remove(account) : store->write(account, trimmed.toUtf8());
        const bool saved = answer.outcome == SecretStore::Outcome::ok ||
                           (trimmed.isEmpty() && answer.outcome == SecretStore::Outcome::missing);
        {
            // The store now holds what was saved; after a failure it is asked again.
            std::lock_guard knownGuard(knownLock);
            last = answer.outcome;
            if (saved)
                known.insert(account, trimmed);
            else
                known.remove(account);
        }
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
};

Keychain::Keychain(std::shared_ptr<SecretStore> store) : state_(std::make_shared<State>()) {
    state_->store = std::move(store);
}

Keychain& Keychain::shared() {
    // Never destroyed: the store's thread must outlive every caller, also at exit.
    static Keychain* keychain = new Keychain(SecretStore::system(service));
    return *keychain;
}

QCoro::Task<QString> Keychain::key(QString account) {
    std::shared_ptr<State> state = state_;
    QFuture<QString> asked = QtConcurrent::run([state, account] { return state->key(account); });
    QString value = co_await asked;
    co_return value;
}

QCoro::Task<QString> Keychain::set(QString account, QString value) {
    std::shared_ptr<State> state = state_;
    QFuture<QString> asked = QtConcurrent::run([state, account, value] { return state->set(account, value); });
    QString message = co_await asked;
    co_return message;
}

QString Keychain::keyNow(const QString& account) {
    {
        std::lock_guard guard(state_->knownLock);
        const auto found = state_->known.constFind(account);
        if (found != state_->known.constEnd())
            return *found;
        if (state_->asking.contains(account))
            return {};
        state_->asking.insert(account);
    }
    std::shared_ptr<State> state = state_;
    (void)QtConcurrent::run([state, account] {
        state->key(account);
        std::lock_guard guard(state->knownLock);
        state->asking.remove(account);
    });
    return {};
}

QString Keychain::keyWaiting(const QString& account) { return state_->key(account); }

QString Keychain::setWaiting(const QString& account, const QString& value) { return state_->set(account, value); }

QString Keychain::trouble() {
    std::lock_guard guard(state_->knownLock);
    switch (state_->last) {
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
