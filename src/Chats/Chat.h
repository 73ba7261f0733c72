#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tuvela {

// One earlier coding-agent conversation, from whichever place it was found in.
struct Chat {
    QString app;   // "codex" or "claude"
    QString id;    // the conversation's identifier in that agent
    QString title;
    std::optional<QString> text;  // the start of the owner's first message
    double updated = 0;           // last activity, seconds since 1970 UTC
    std::optional<QString> place; // the ssh host; none for this computer

    bool operator==(const Chat&) const = default;

    // app + ":" + id, as the model names a chat.
    QString handle() const { return app + QLatin1Char(':') + id; }

    nlohmann::json toJson() const;
    // None unless "app", "id" and "title" are strings and "updated" a number.
    static std::optional<Chat> fromJson(const nlohmann::json& json);
    // A JSON array of chats; none when it is not one or any element does not decode.
    static std::optional<QList<Chat>> decodeList(const QByteArray& bytes);
};

} // namespace tuvela
