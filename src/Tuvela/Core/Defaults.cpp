#include "Tuvela/Core/Defaults.h"

#include "Tuvela/Core/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace tuvela {

struct Defaults::State {
    nlohmann::json object = nlohmann::json::object();
    bool loaded = false;
};

namespace {

// What the file holds: nothing yet, an object, or bytes we could not take as one.
struct Read {
    nlohmann::json object = nlohmann::json::object();
    bool kept = true; // false: the file exists but could not be read or decoded
};

Read readObject(const QString& file) {
    QFile in(file);
    if (!in.exists())
        return {};
    if (!in.open(QIODevice::ReadOnly))
        return {nlohmann::json::object(), false};
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {nlohmann::json::object(), false};
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return {nlohmann::json::object(), false};
    return {std::move(json), true};
}

// Moves a file we could not read to a name of its own beside it, so that writing never replaces
// the owner's settings; false when it is still in the way.
bool setAside(const QString& file) {
    QString aside = file + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = file + QStringLiteral(".unreadable-") + QString::number(n);
    return QFile::rename(file, aside);
}

bool writeObject(const QString& file, const nlohmann::json& object) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const std::string text = object.dump(2);
    out.write(text.data(), qint64(text.size()));
    out.write("\n", 1);
    return out.commit();
}

} // namespace

Defaults::Defaults(QString file) : file_(std::move(file)), state_(std::make_shared<State>()) {}

Defaults& Defaults::shared() {
    static Defaults defaults(Places::defaults());
    return defaults;
}

QByteArray Defaults::value(const QString& key) const {
    std::lock_guard guard(lock_);
    if (!state_->loaded) {
        state_->object = readObject(file_).object;
        state_->loaded = true;
    }
    const auto found = state_->object.find(key.toStdString());
    if (found == state_->object.end())
        return {};
    return QByteArray::fromStdString(found->dump());
}

bool Defaults::setValue(const QString& key, const QByteArray& json) {
    auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded())
        return false;
    std::lock_guard guard(lock_);
    // Read again, so keys that another part of the program wrote meanwhile are kept.
    Read read = readObject(file_);
    if (!read.kept && !setAside(file_))
        return false;
    nlohmann::json object = std::move(read.object);
    object[key.toStdString()] = std::move(parsed);
    if (!writeObject(file_, object))
        return false;
    state_->object = std::move(object);
    state_->loaded = true;
    return true;
}

bool Defaults::remove(const QString& key) {
    std::lock_guard guard(lock_);
    Read read = readObject(file_);
    if (!read.kept && !setAside(file_))
        return false;
    nlohmann::json object = std::move(read.object);
    object.erase(key.toStdString());
    if (!writeObject(file_, object))
        return false;
    state_->object = std::move(object);
    state_->loaded = true;
    return true;
}

std::optional<bool> Defaults::flag(const QString& key) const {
    const QByteArray json = value(key);
    if (json == "true")
        return true;
    if (json == "false")
        return false;
    return std::nullopt;
}

bool Defaults::setFlag(const QString& key, bool on) {
    return setValue(key, on ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

} // namespace tuvela
