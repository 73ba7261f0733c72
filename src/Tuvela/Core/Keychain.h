#pragma once

#include "Tuvela/Core/SecretStore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace tuvela {

// The API keys of the cloud services, one secret per account. What was read or saved is kept for
// the life of the process.
// The secret service may take its time (an unlock prompt waits for the owner), so `key` and `set`
// ask it on a thread of the keychain's own pool (never the global one, which the program's end
// awaits) and suspend the caller's task meanwhile, and `keyNow` never asks it on the caller's
// thread; the `Waiting` forms block the calling thread and are for worker threads only. No call
// waits longer than `patience` for the store (it reads as not answering then), and none holds a
// lock while the store answers, so a prompt holds up nobody but its own caller.
class Keychain {
public:
    static inline const QString service = QStringLiteral("ua.tuvela.app");
    // "gemini", "openai", "openrouter", "speech-server", "voice-google", "voice-azure".
    static const QStringList& accounts();

    explicit Keychain(std::shared_ptr<SecretStore> store,
                      std::chrono::milliseconds patience = std::chrono::seconds(60));

    // The one the application uses, over the desktop's secret service.
    static Keychain& shared();

    // The key, or the empty text when there is none or it cannot be read.
    QCoro::Task<QString> key(QString account);
    // Stores the trimmed value in place of the old one, or removes the key when it is blank.
    // Gives the empty text on success, otherwise a sentence for the owner; a failed save
    // leaves the old key as it was.
    QCoro::Task<QString> set(QString account, QString value);

    // At once, for the main thread: the key as read or saved before. One not known yet reads
    // empty, and is asked for on a thread of the pool so that a later call has it.
    QString keyNow(const QString& account);

    QString keyWaiting(const QString& account);
    QString setWaiting(const QString& account, const QString& value);

    // Why no key can be kept now, for the owner: the empty text while the store answers. At once,
    // from the store's last answer.
    QString trouble();

    // The text with every API key this process has read or saved replaced by "[key]": for what
    // goes into the log, the records and the notebooks.
    static QString redact(const QString& text);

private:
    struct State;
    // Shared with the calls under way, so a keychain may go while the service still answers.
    std::shared_ptr<State> state_;
};

} // namespace tuvela
