#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tuvela {

// The newest release as the release site's "latest.json" describes it. Only a well-formed
// manifest makes an offer: a version of three numbers, the archive named after it, a 64-character
// digest.
class Offer {
public:
    static std::optional<Offer> fromJson(const QByteArray& bytes);
    // The three numbers of a version text ("1.2.3"), or nothing when it is not one.
    static std::optional<std::array<std::int64_t, 3>> numbers(const QString& version);

    // Strictly newer than `version`; never newer than a text that is not a version.
    bool isNewer(const QString& version) const;

    const QString& version() const { return version_; }
    const QString& name() const { return name_; }
    std::int64_t size() const { return size_; }
    const QString& sha256() const { return sha256_; }
    const QString& notes() const { return notes_; }
    QByteArray toJson() const;

    bool operator==(const Offer&) const = default;

private:
    QString version_, name_;
    std::int64_t size_ = 0;
    QString sha256_, notes_;
};

} // namespace tuvela
