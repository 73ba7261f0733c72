#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace tuvela {

// Where API keys are kept: the desktop's secret service, one item per account under one service
// name. Implementations block the caller until the store has answered.
class SecretStore {
public:
    enum class Outcome {
        ok,
        missing,     // no item for the account
        unavailable, // no secret service can be reached
        failed,      // locked, refused or any other error
    };
    struct Answer {
        Outcome outcome = Outcome::failed;
        QByteArray data;
        QString error;
    };

    virtual ~SecretStore() = default;
    virtual Answer read(const QString& account) = 0;
    // Replaces the account's item in one step; on failure the old item stays.
    virtual Answer write(const QString& account, const QByteArray& data) = 0;
    virtual Answer remove(const QString& account) = 0;

    // The Secret Service through QtKeychain, under `service`; never a file in the clear.
    static std::shared_ptr<SecretStore> system(const QString& service);
};

} // namespace tuvela
