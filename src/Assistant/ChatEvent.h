#pragma once

#include "Kernel/Tokens.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace tuvela {

// What one line of the chat-completions service's event stream says ("data: " and a JSON
// object); anything else, or an object without these parts, says nothing.
struct ChatEvent {
    QString text;                   // the first choice's delta content
    std::optional<QString> failure; // "OpenRouter: " and the message of an error object
    std::optional<Tokens> tokens;   // the counts of a usage object, none below 0
    std::int64_t prompt = 0;        // that usage's prompt tokens, cached ones included

    static ChatEvent read(QStringView line);
    // "OpenRouter: " and the error's message, or "OpenRouter: помилка" without one.
    static QString errorText(const nlohmann::json& error);
};

} // namespace tuvela
