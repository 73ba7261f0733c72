#include "Usage/Usage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace tuvela {

namespace {

constexpr qint64 daySeconds = 86'400;
constexpr qint64 retention = 89 * daySeconds;

Usage::Days decode(const QByteArray& bytes) {
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end());
    if (!json.is_object())
        throw nlohmann::json::type_error::create(302, "the ledger is not an object", &json);
    Usage::Days days;
    for (const auto& [key, models] : json.items()) {
        if (!models.is_object())
            throw nlohmann::json::type_error::create(302, "a day is not an object", &models);
        auto& into = days[QString::fromStdString(key)];
        for (const auto& [model, tokens] : models.items())
            into[QString::fromStdString(model)] = tokens.get<Tokens>();
    }
    return days;
}

QByteArray encode(const Usage::Days& days) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, models] : days) {
        nlohmann::json entry = nlohmann::json::object();
        for (const auto& [model, tokens] : models)
            entry[model.toStdString()] = tokens;
        json[key.toStdString()] = std::move(entry);
    }
    return QByteArray::fromStdString(json.dump());
}

} // namespace

Usage::Usage(std::optional<QString> file) : file_(std::move(file)) {
    if (!file_)
        return;
    QFile in(*file_);
    if (!in.exists())
        return;
    if (!in.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        return;
    }
    try {
        days_ = decode(in.readAll());
    } catch (const std::exception&) {
        days_.clear();
        unreadable_ = true;
    }
}

QString Usage::day(const QDateTime& at) {
    // A format string is read the same way in every locale.
    return at.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

void Usage::add(const Tokens& tokens, const QString& model, const QDateTime& at) {
    if (tokens.total() <= 0)
        return;
    auto& entry = days_[day(at)][model];
    entry = entry + tokens;

    const QString cutoff = day(at.addSecs(-retention));
    days_.erase(days_.begin(), days_.lower_bound(cutoff));

    if (file_)
        write(at);
}

QList<Usage::Sum> Usage::models(int days, const QDateTime& now) const {
    const QString first = day(now.addSecs(-(qint64(days) - 1) * daySeconds));
    std::map<QString, Tokens> sums;
    for (auto it = days_.lower_bound(first); it != days_.end(); ++it)
        for (const auto& [model, tokens] : it->second)
            sums[model] = sums[model] + tokens;

    QList<Sum> result;
    for (const auto& [model, tokens] : sums)
        result.append({model, tokens});
    std::sort(result.begin(), result.end(), [](const Sum& a, const Sum& b) {
        if (a.tokens.total() != b.tokens.total())
            return a.tokens.total() > b.tokens.total();
        return a.model > b.model;
    });
    return result;
}

// Moves the unreadable file to a name of its own beside it, never over another file.
bool Usage::setAside(const QDateTime& at) {
    if (!QFileInfo::exists(*file_))
        return true;
    const QString base = *file_ + QStringLiteral(".unreadable-") + at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < 100; ++n) {
        const QString aside = n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFile::rename(*file_, aside))
            return true;
        if (!QFileInfo::exists(aside))
            return false; // the rename failed for another reason than the name
    }
    return false;
}

void Usage::write(const QDateTime& at) {
    QDir().mkpath(QFileInfo(*file_).absolutePath());
    if (unreadable_) {
        // Until the old file is safe, writing would replace the owner's whole history.
        if (!setAside(at))
            return;
        unreadable_ = false;
    }
    try {
        const QByteArray bytes = encode(days_);
        QSaveFile out(*file_);
        if (!out.open(QIODevice::WriteOnly))
            return;
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return;
        }
        out.commit();
    } catch (const std::exception&) {
        // The counts stay in memory; the next addition tries again.
    }
}

QString Usage::shortText(std::int64_t n) {
    if (n <= 999)
        return QString::number(n);
    const bool millions = n > 999'499;
    const double value = double(n) / (millions ? 1e6 : 1e3);
    QString text;
    if (value >= 100) {
        text = QString::number(static_cast<qint64>(std::round(value)));
    } else {
        // As "%.1f" rounds (exact halves to even), and with a full stop in any locale.
        char digits[32];
        const auto done = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
        text = QString::fromLatin1(digits, done.ptr - digits);
    }
    text.remove(QStringLiteral(".0"));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + (millions ? QStringLiteral(" млн") : QStringLiteral(" тис"));
}

} // namespace tuvela
