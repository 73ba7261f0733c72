/*
 * Turns one line of a chat-completions event stream into a ChatEvent. A line without the "data:"
 * prefix, or whose rest is no JSON object, yields an event with its defaults, so a caller can feed
 * in blank lines and comments unfiltered. The error, the first choice and the usage are read
 * independently of one another, and one event may carry all three.
 */
#include "Assistant/ChatEvent.h"

#include "Kernel/Json.h"
#include "Kernel/Saturating.h"

#include <algorithm>

namespace tuvela {

namespace {

std::int64_t count(const json::Json& object, const char* name) { return std::max<std::int64_t>(json::count(object, name), 0); }

} // namespace

ServiceError ChatEvent::errorOf(const nlohmann::json& error) {
    ServiceError read;
    read.code = int(std::clamp<std::int64_t>(json::count(error, "code"), 0, 999));
    read.message = json::string(error, "message").value_or(QString());
    return read;
}

ChatEvent ChatEvent::read(QStringView line) {
    ChatEvent event;
    if (!line.startsWith(QLatin1String("data:")))
        return event;
    const QStringView rest = line.mid(5).trimmed();
    if (rest == QLatin1String("[DONE]")) {
        event.end = true;
        return event;
    }
    const QByteArray bytes = rest.toUtf8();
    // With exceptions off, malformed text gives a discarded value, which is no object.
    const json::Json object = json::Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!object.is_object())
        return event;
    if (const json::Json* error = json::member(object, "error"); error && error->is_object())
        event.error = errorOf(*error);
    const json::Json& choices = json::array(object, "choices");
    if (!choices.empty()) {
        event.text = json::text(json::object(choices.front(), "delta"), "content");
        event.end = !json::text(choices.front(), "finish_reason").isEmpty();
    }
    if (const json::Json* usage = json::member(object, "usage"); usage && usage->is_object()) {
        event.prompt = count(*usage, "prompt_tokens");
        const std::int64_t cached = count(json::object(*usage, "prompt_tokens_details"), "cached_tokens");
        // Cached tokens are part of the prompt count and are taken out here: a prompt of 1000 with
        // 800 cached gives 200 and 800.
        event.tokens = Tokens(minus(event.prompt, cached), cached, count(*usage, "completion_tokens"));
    }
    return event;
}

} // namespace tuvela
