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

nlohmann::json readObject(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return nlohmann::json::object();
    const QByteArray bytes = in.readAll();
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return json.is_object() ? json : nlohmann::json::object();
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
        state_->object = readObject(file_);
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
    nlohmann::json object = readObject(file_);
    object[key.toStdString()] = std::move(parsed);
    if (!writeObject(file_, object))
        return false;
    state_->object = std::move(object);
    state_->loaded = true;
    return true;
}

bool Defaults::remove(const QString& key) {
    std::lock_guard guard(lock_);
    nlohmann::json object = readObject(file_);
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
