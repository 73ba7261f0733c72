#pragma once

#include "Tuvela/Core/SecretStore.h"

#include <QHash>

#include <mutex>

namespace tuvela::test {

// A secret store in memory that counts its calls and can be told to fail.
class MemorySecrets final : public SecretStore {
public:
    QHash<QString, QByteArray> items;
    int reads = 0;
    int writes = 0;
    int removes = 0;
    // When set, every call answers it and changes nothing.
    std::optional<Outcome> failing;

    Answer read(const QString& account) override {
        std::lock_guard guard(lock_);
        ++reads;
        if (failing)
            return {*failing, {}, "store says no"};
        const auto found = items.constFind(account);
        if (found == items.constEnd())
            return {Outcome::missing, {}, {}};
        return {Outcome::ok, *found, {}};
    }

    Answer write(const QString& account, const QByteArray& data) override {
        std::lock_guard guard(lock_);
        ++writes;
        if (failing)
            return {*failing, {}, "store says no"};
        items.insert(account, data);
        return {Outcome::ok, {}, {}};
    }

    Answer remove(const QString& account) override {
        std::lock_guard guard(lock_);
        ++removes;
        if (failing)
            return {*failing, {}, "store says no"};
        return {items.remove(account) ? Outcome::ok : Outcome::missing, {}, {}};
    }

private:
    std::mutex lock_;
};

} // namespace tuvela::test
