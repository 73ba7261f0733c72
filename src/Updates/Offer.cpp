#include "Updates/Offer.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <charconv>

namespace tuvela {

std::optional<std::array<std::int64_t, 3>> Offer::numbers(const QString& version) {
    const QStringList pieces = version.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    std::array<std::int64_t, 3> out{};
    for (int i = 0; i < 3; ++i) {
        QByteArray piece = pieces[i].toLatin1();
        if (pieces[i].toLatin1() != pieces[i].toUtf8()) // anything outside ASCII
            return std::nullopt;
        const char* begin = piece.constData();
        const char* end = begin + piece.size();
        bool negative = false;
        if (begin != end && (*begin == '+' || *begin == '-')) {
            negative = *begin == '-';
            ++begin;
        }
        if (begin == end || *begin == '+' || *begin == '-')
            return std::nullopt;
        std::int64_t value = 0;
        auto [at, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || at != end)
            return std::nullopt;
        if (negative && value != 0) // minus zero is zero; any other negative piece is not a version
            return std::nullopt;
        out[i] = value;
    }
    return out;
}

bool Offer::isNewer(const QString& version) const {
    auto mine = numbers(version_);
    auto theirs = numbers(version);
    if (!mine || !theirs)
        return false;
    return *theirs < *mine;
}

std::optional<Offer> Offer::fromJson(const QByteArray& bytes) {
    nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> std::optional<QString> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    auto version = text("version"), name = text("name"), sha = text("sha256"), notes = text("notes");
    auto size = json.find("size");
    if (!version || !name || !sha || !notes || size == json.end() || !size->is_number_integer())
        return std::nullopt;
    if (!numbers(*version))
        return std::nullopt;
    if (*name != QStringLiteral("Tuvela-") + *version + QStringLiteral(".tgz"))
        return std::nullopt;
    if (sha->size() != 64)
        return std::nullopt;
    Offer offer;
    offer.version_ = *version;
    offer.name_ = *name;
    if (size->is_number_unsigned() && size->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    offer.size_ = size->get<std::int64_t>();
    offer.sha256_ = *sha;
    offer.notes_ = *notes;
    return offer;
}

QByteArray Offer::toJson() const {
    nlohmann::json json = {{"version", version_.toStdString()}, {"name", name_.toStdString()},
                           {"size", size_},                     {"sha256", sha256_.toStdString()},
                           {"notes", notes_.toStdString()}};
    return QByteArray::fromStdString(json.dump());
}

} // namespace tuvela
