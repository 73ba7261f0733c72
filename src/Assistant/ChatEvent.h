#pragma once

#include "Kernel/Tokens.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace tuvela {

// An error object of the chat-completions service: its code (an HTTP status, 0 without one) and
// its message, written in the service's English for the log.
struct ServiceError {
    int code = 0;
    QString message;

    bool operator==(const ServiceError&) const = default;
};

// What one line of the chat-completions service's event stream says ("data: " and a JSON
// object, or "data: [DONE]"); anything else, or an object without these parts, says nothing.
struct ChatEvent {
    QString text;                     // the first choice's delta content
    std::optional<ServiceError> error;
    std::optional<Tokens> tokens;     // the counts of a usage object, none below 0
    std::int64_t prompt = 0;          // that usage's prompt tokens, cached ones included
    bool end = false;                 // "[DONE]" or a finish reason: the answer is whole

    static ChatEvent read(QStringView line);
    // The error object of a response or an event.
    static ServiceError errorOf(const nlohmann::json& error);
};

} // namespace tuvela
