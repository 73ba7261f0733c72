#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tuvela {

// The user defaults: one JSON object in a file, each key a JSON value. Every change rewrites the
// whole file atomically, so a crash never leaves half a file. A file that cannot be read or is not
// a JSON object reads as empty and is moved aside ("defaults.json.unreadable") before the first
// write; when that fails nothing is written. Callable from any thread.
class Defaults {
public:
    explicit Defaults(QString file);

    // The one the application uses, at Places::defaults() as it was at first use.
    static Defaults& shared();

    const QString& file() const { return file_; }

    // The key's value as compact JSON text; empty when the key is absent.
    QByteArray value(const QString& key) const;
    // Stores `json` (JSON text) under the key and writes the file. False when `json` is not JSON,
    // an unreadable file cannot be moved aside, or the file cannot be written (the stored value
    // then stays as it was).
    bool setValue(const QString& key, const QByteArray& json);
    bool remove(const QString& key);

    std::optional<bool> flag(const QString& key) const;
    bool setFlag(const QString& key, bool on);

private:
    struct State;
    QString file_;
    mutable std::mutex lock_;
    std::shared_ptr<State> state_;
};

} // namespace tuvela
