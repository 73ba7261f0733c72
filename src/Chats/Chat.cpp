#include "Chats/Chat.h"

#include <nlohmann/json.hpp>

namespace tuvela {

namespace {

std::optional<QString> optionalText(const nlohmann::json& json, const char* key, bool& ok) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

nlohmann::json Chat::toJson() const {
    nlohmann::json json = {
        {"app", app.toStdString()}, {"id", id.toStdString()}, {"title", title.toStdString()}, {"updated", updated}};
    if (text)
        json["text"] = text->toStdString();
    if (place)
        json["place"] = place->toStdString();
    return json;
}

std::optional<Chat> Chat::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    const auto app = json.find("app");
    const auto id = json.find("id");
    const auto title = json.find("title");
    const auto updated = json.find("updated");
    if (app == json.end() || !app->is_string() || id == json.end() || !id->is_string() || title == json.end() ||
        !title->is_string() || updated == json.end() || !updated->is_number())
        return std::nullopt;
    Chat chat;
    chat.app = QString::fromStdString(app->get<std::string>());
    chat.id = QString::fromStdString(id->get<std::string>());
    chat.title = QString::fromStdString(title->get<std::string>());
    chat.updated = updated->get<double>();
    bool ok = true;
    chat.text = optionalText(json, "text", ok);
    chat.place = optionalText(json, "place", ok);
    if (!ok)
        return std::nullopt;
    return chat;
}

std::optional<QList<Chat>> Chat::decodeList(const QByteArray& bytes) {
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    QList<Chat> chats;
    chats.reserve(qsizetype(json.size()));
    for (const nlohmann::json& item : json) {
        std::optional<Chat> chat = fromJson(item);
        if (!chat)
            return std::nullopt;
        chats.append(std::move(*chat));
    }
    return chats;
}

} // namespace tuvela
