#pragma once

#include "Tuvela/Core/SecretStore.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tuvela {

// The API keys of the cloud services, one secret per account. What was read is kept for the
// life of the process; one lock serialises every read and write, store calls included.
class Keychain {
public:
    static inline const QString service = QStringLiteral("ua.tuvela.app");
    // "gemini", "openai", "openrouter", "speech-server", "voice-google", "voice-azure".
    static const QStringList& accounts();

    explicit Keychain(std::shared_ptr<SecretStore> store);

    // The one the application uses, over the desktop's secret service.
    static Keychain& shared();

    // The key, or the empty text when there is none or it cannot be read. Any thread.
    QString key(const QString& account);
    // Stores the trimmed value in place of the old one, or removes the key when it is blank.
    // Returns the empty text on success, otherwise a sentence for the owner; a failed save
    // leaves the old key as it was. Any thread.
    QString set(const QString& account, const QString& value);
    // Why no key can be kept now, for the owner: the empty text while the store answers.
    QString trouble();

    // The text with every API key this process has read or saved replaced by "[key]": for what
    // goes into the log, the records and the notebooks.
    static QString redact(const QString& text);

private:
    std::shared_ptr<SecretStore> store_;
    std::mutex lock_;
    QHash<QString, QString> known_;
    SecretStore::Outcome last_ = SecretStore::Outcome::ok; // the store's last answer
};

} // namespace tuvela
