#include "Assistant/ChatEvent.h"

#include "Kernel/Json.h"
#include "Kernel/Saturating.h"

#include <algorithm>

namespace tuvela {

namespace {

std::int64_t count(const json::Json& object, const char* name) { return std::max<std::int64_t>(json::count(object, name), 0); }

} // namespace

QString ChatEvent::errorText(const nlohmann::json& error) {
    if (const auto message = json::string(error, "message"))
        return QStringLiteral("OpenRouter: ") + *message;
    return QStringLiteral("OpenRouter: помилка");
}

ChatEvent ChatEvent::read(QStringView line) {
    ChatEvent event;
    if (!line.startsWith(QLatin1String("data:")))
        return event;
    const QByteArray rest = line.mid(5).toUtf8();
    const json::Json object = json::Json::parse(rest.constData(), rest.constData() + rest.size(), nullptr, false);
    if (!object.is_object())
        return event;
    if (const json::Json* error = json::member(object, "error"); error && error->is_object())
        event.failure = errorText(*error);
    const json::Json& choices = json::array(object, "choices");
    if (!choices.empty())
        event.text = json::text(json::object(choices.front(), "delta"), "content");
    if (const json::Json* usage = json::member(object, "usage"); usage && usage->is_object()) {
        event.prompt = count(*usage, "prompt_tokens");
        const std::int64_t cached = count(json::object(*usage, "prompt_tokens_details"), "cached_tokens");
        event.tokens = Tokens(minus(event.prompt, cached), cached, count(*usage, "completion_tokens"));
    }
    return event;
}

} // namespace tuvela
