#include "Tuvela/Core/Keychain.h"

#include <QSet>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <future>
#include <thread>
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

// Where the store's calls wait: never the global pool, whose end the application's end awaits.
QThreadPool& askers() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

struct Keychain::State {
    std::shared_ptr<SecretStore> store;
    std::chrono::milliseconds patience{60'000};
    // Guards `known`, `asking`, `last` and `saves`; never held through a store call, so a store
    // that waits for the owner (an unlock prompt) holds up nobody but its own caller.
    std::mutex knownLock;
    QHash<QString, QString> known;
    QSet<QString> asking;
    SecretStore::Outcome last = SecretStore::Outcome::ok; // the store's last answer
    // Counts the saves begun: what a read or an older save brings back is not kept over a newer one.
    quint64 saves = 0;

    std::optional<QString> cached(const QString& account) {
        std::lock_guard guard(knownLock);
        const auto found = known.constFind(account);
        if (found == known.constEnd())
            return std::nullopt;
        return *found;
    }

    // The store's answer within `patience`; a call that takes longer goes on by itself, and its
    // caller is told the store did not answer.
    template <typename Call>
    SecretStore::Answer bounded(Call call) {
        auto done = std::make_shared<std::promise<SecretStore::Answer>>();
        std::future<SecretStore::Answer> answer = done->get_future();
        std::thread([done, call = std::move(call)] { done->set_value(call()); }).detach();
        if (answer.wait_for(patience) != std::future_status::ready)
            return {SecretStore::Outcome::failed, {}, QStringLiteral("the password store did not answer in time")};
        return answer.get();
    }

    QString key(const QString& account) {
        if (const std::optional<QString> value = cached(account))
            return *value;
        quint64 before;
        {
            std::lock_guard guard(knownLock);
            before = saves;
        }
        const SecretStore::Answer answer = bounded([store = store, account] { return store->read(account); });
        const QString value = answer.outcome == SecretStore::Outcome::ok ? QString::fromUtf8(answer.data) : QString();
        remember(value.trimmed());
        std::lock_guard knownGuard(knownLock);
        last = answer.outcome;
        // A locked or unreachable store is asked again next time.
        if ((answer.outcome == SecretStore::Outcome::ok || answer.outcome == SecretStore::Outcome::missing) &&
            saves == before)
            known.insert(account, value);
        const auto found = known.constFind(account);
        return found != known.constEnd() ? *found : value;
    }

    QString set(const QString& account, const QString& value) {
        const QString trimmed = value.trimmed();
        remember(trimmed);
        quint64 mine;
        {
            std::lock_guard guard(knownLock);
            mine = ++saves;
        }
        const QByteArray data = trimmed.toUtf8();
        const SecretStore::Answer answer = bounded([store = store, account, data] {
            return data.isEmpty() ? store->remove(account) : store->write(account, data);
        });
        const bool saved = answer.outcome == SecretStore::Outcome::ok ||
                           (trimmed.isEmpty() && answer.outcome == SecretStore::Outcome::missing);
        {
            // The store now holds what was saved; after a failure it is asked again. A newer save
            // begun meanwhile decides.
            std::lock_guard knownGuard(knownLock);
            last = answer.outcome;
            if (mine == saves) {
                if (saved)
                    known.insert(account, trimmed);
                else
                    known.remove(account);
            }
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

Keychain::Keychain(std::shared_ptr<SecretStore> store, std::chrono::milliseconds patience)
    : state_(std::make_shared<State>()) {
    state_->store = std::move(store);
    state_->patience = patience;
}

Keychain& Keychain::shared() {
    // Never destroyed: the store's thread must outlive every caller, also at exit.
    static Keychain* keychain = new Keychain(SecretStore::system(service));
    return *keychain;
}

QCoro::Task<QString> Keychain::key(QString account) {
    std::shared_ptr<State> state = state_;
    QFuture<QString> asked = QtConcurrent::run(&askers(), [state, account] { return state->key(account); });
    QString value = co_await asked;
    co_return value;
}

QCoro::Task<QString> Keychain::set(QString account, QString value) {
    std::shared_ptr<State> state = state_;
    QFuture<QString> asked = QtConcurrent::run(&askers(), [state, account, value] { return state->set(account, value); });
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
    (void)QtConcurrent::run(&askers(), [state, account] {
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
