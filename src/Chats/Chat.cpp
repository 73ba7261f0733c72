#include "Chats/Chat.h"

#include "Kernel/Json.h"

namespace tuvela {

namespace {

// A text member that may be absent or null; any other type makes the record unreadable.
std::optional<QString> optionalText(const nlohmann::json& object, const char* key, bool& ok) {
    const nlohmann::json* found = json::member(object, key);
    if (!found || found->is_null())
        return std::nullopt;
    ok = ok && found->is_string();
    return json::string(object, key);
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

std::optional<Chat> Chat::fromJson(const nlohmann::json& object) {
    const std::optional<QString> app = json::string(object, "app");
    const std::optional<QString> id = json::string(object, "id");
    const std::optional<QString> title = json::string(object, "title");
    const std::optional<double> updated = json::number(object, "updated");
    if (!app || !id || !title || !updated)
        return std::nullopt;
    Chat chat;
    chat.app = *app;
    chat.id = *id;
    chat.title = *title;
    chat.updated = *updated;
    bool ok = true;
    chat.text = optionalText(object, "text", ok);
    chat.place = optionalText(object, "place", ok);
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
