/*
 * Translates between the conversation's neutral calls and events and the JSON of the OpenAI
 * realtime API. `hello` has to come first on a connection, because it clears the state the other
 * methods share: answering_, waiting_ and item_. `tell` and `result` pass their item through
 * `answered`, which asks for a response at once or holds the request back while one runs. `read`
 * turns server messages into events and clears answering_ on response.done, after which `due`
 * hands out the held request. `read` also keeps the item that `cut` truncates.
 */
#include "Live/OpenAIWire.h"

#include "Kernel/Json.h"
#include "Kernel/Saturating.h"

namespace tuvela {

using namespace wirejson;
using Json = nlohmann::json;
using namespace json;

namespace {

Json responseRequest() { return {{"type", "response.create"}}; }

// Marks each argument as required. The explicit empty object and array matter for a tool without
// arguments: a default Json would be sent as null instead of {} and [].
Json declaration(const LiveTool& tool) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const auto& [name, description] : tool.arguments) {
        properties[utf8(name)] = {{"type", "string"}, {"description", utf8(description)}};
        required.push_back(utf8(name));
    }
    return {{"type", "function"},
            {"name", utf8(tool.name)},
            {"description", utf8(tool.purpose)},
            {"parameters", {{"type", "object"}, {"properties", properties}, {"required", required}}}};
}

// Used for both directions, so the rate has to match `rate` for the microphone and kAnswerRate for
// the playback.
Json pcmFormat() { return {{"type", "audio/pcm"}, {"rate", 24000}}; }

} // namespace

QUrl OpenAIWire::builtInEndpoint() {
    return QUrl(QStringLiteral("wss://api.openai.com/v1/realtime?model=gpt-realtime-2.1"));
}

OpenAIWire::OpenAIWire(std::optional<QUrl> url) : url_(url ? *url : builtInEndpoint()) {}

QNetworkRequest OpenAIWire::request(const QString& key) const {
    QNetworkRequest request(url_);
    request.setTransferTimeout(60000);
    request.setRawHeader("Authorization", QByteArray("Bearer ") + key.toUtf8());
    return request;
}

WireMessages OpenAIWire::hello(const QString& system, const std::vector<LiveTool>& tools, const QString& voice,
                               const std::optional<QString>&) {
    // A response or item of the previous connection means nothing on a new one; a stale answering_
    // would hold requests back for a response.done that never comes.
    answering_ = false;
    waiting_.clear();
    item_.reset();
    Json declarations = Json::array();
    for (const LiveTool& tool : tools)
        declarations.push_back(declaration(tool));
    // The service detects the turns itself and, with create_response, starts answers that were not
    // requested here; `read` learns of them from response.created.
    Json session = {
        {"type", "realtime"},
        {"instructions", utf8(system)},
        {"output_modalities", Json::array({"audio"})},
        {"tools", declarations},
        {"tool_choice", "auto"},
        {"audio",
         {{"input",
           {{"format", pcmFormat()},
            {"transcription", {{"model", "gpt-transcribe"}}},
            {"turn_detection",
             {{"type", "semantic_vad"}, {"eagerness", "high"}, {"create_response", true}, {"interrupt_response", true}}}}},
          {"output", {{"format", pcmFormat()}, {"voice", utf8(voice)}}}}},
    };
    return {Json{{"type", "session.update"}, {"session", session}}};
}

WireMessage OpenAIWire::sound(const QByteArray& pcm) {
    return {{"type", "input_audio_buffer.append"}, {"audio", base64(pcm)}};
}

// Adds the picture as context only: no response is requested, so the pacing is not touched. The
// text part tells the model what the image shows.
WireMessage OpenAIWire::picture(const QByteArray& jpeg) {
    Json content = Json::array({
        Json{{"type", "input_image"}, {"image_url", "data:image/jpeg;base64," + base64(jpeg)}},
        Json{{"type", "input_text"}, {"text", "[the screen now]"}},
    });
    return {{"type", "conversation.item.create"}, {"item", {{"type", "message"}, {"role", "user"}, {"content", content}}}};
}

WireMessages OpenAIWire::tell(const QString& text) {
    Json content = Json::array({Json{{"type", "input_text"}, {"text", utf8(text)}}});
    return answered({{"type", "conversation.item.create"},
                     {"item", {{"type", "message"}, {"role", "user"}, {"content", content}}}});
}

WireMessages OpenAIWire::result(const QString& id, const QString&, const QString& text) {
    Json item = {{"type", "conversation.item.create"},
                 {"item", {{"type", "function_call_output"}, {"call_id", utf8(id)}, {"output", utf8(text)}}}};
    // A result with this prefix is recorded without a response request, so the model is not
    // prompted to speak about it.
    if (text.startsWith(QLatin1String("nothing to ")))
        return {item};
    return answered(std::move(item));
}

// The item goes out now in either case; only the request waits. With two tool results in a row
// while idle, the first sends its item and a request, the second sends its item and holds a
// request. A third overwrites waiting_ with the same request, so one later response serves both
// held-back items.
WireMessages OpenAIWire::answered(WireMessage item) {
    if (answering_) {
        waiting_ = {responseRequest()};
        return {std::move(item)};
    }
    answering_ = true;
    return {std::move(item), responseRequest()};
}

WireMessages OpenAIWire::due() {
    if (answering_ || waiting_.empty())
        return {};
    // Set before response.created arrives, so an item told in between does not bring a second
    // request.
    answering_ = true;
    return std::exchange(waiting_, {});
}

WireMessages OpenAIWire::cut(int afterMs) {
    if (!item_)
        return {};
    // Taking the item out makes a second cut give nothing until more audio arrives.
    const QString id = *std::exchange(item_, std::nullopt);
    return {Json{{"type", "conversation.item.truncate"}, {"item_id", utf8(id)}, {"content_index", 0}, {"audio_end_ms", afterMs}}};
}

std::vector<LiveEvent> OpenAIWire::read(const Json& message) {
    std::vector<LiveEvent> events;
    const auto type = string(message, "type");
    if (!type)
        return events;
    const QString& kind = *type;
    if (kind == QLatin1String("session.updated")) {
        events.push_back(LiveEvent::of(LiveEvent::Kind::ready));
    } else if (kind == QLatin1String("input_audio_buffer.speech_started")) {
        events.push_back(LiveEvent::voice(true));
        events.push_back(LiveEvent::of(LiveEvent::Kind::interrupted));
    } else if (kind == QLatin1String("input_audio_buffer.speech_stopped")) {
        events.push_back(LiveEvent::voice(false));
    } else if (kind == QLatin1String("conversation.item.input_audio_transcription.completed")) {
        events.push_back(LiveEvent::heard(string(message, "transcript").value_or(QString()), true));
    } else if (kind == QLatin1String("response.created")) {
        answering_ = true;
    } else if (kind == QLatin1String("response.output_audio.delta")) {
        item_ = string(message, "item_id");
        if (auto delta = string(message, "delta"))
            if (auto bytes = unbase64(*delta))
                events.push_back(LiveEvent::audio(*bytes));
    } else if (kind == QLatin1String("response.output_audio_transcript.delta")) {
        events.push_back(LiveEvent::said(string(message, "delta").value_or(QString())));
    } else if (kind == QLatin1String("response.done")) {
        // Cleared whatever the status, since a failed response also makes way for the held
        // request.
        answering_ = false;
        const Json& response = object(message, "response");
        const QString status = string(response, "status").value_or(QString());
        if (status == QLatin1String("completed")) {
            auto output = response.find("output");
            if (output != response.end() && output->is_array())
                for (const Json& item : *output) {
                    if (string(item, "type") != QStringLiteral("function_call"))
                        continue;
                    std::map<QString, QString> arguments;
                    if (auto text = string(item, "arguments")) {
                        // With exceptions off, malformed arguments parse to a discarded value
                        // instead of throwing out of `read`.
                        Json parsed = Json::parse(utf8(*text), nullptr, false);
                        arguments = strings(parsed);
                    }
                    events.push_back(LiveEvent::call(string(item, "call_id").value_or(QString()),
                                                     string(item, "name").value_or(QString()), std::move(arguments)));
                }
        } else if (status == QLatin1String("failed")) {
            const Json& error = object(object(response, "status_details"), "error");
            events.push_back(LiveEvent::failed(string(error, "message").value_or(QStringLiteral(u"помилка ChatGPT"))));
        }
        if (response.contains("usage") && response["usage"].is_object()) {
            const Json& usage = response["usage"];
            const std::int64_t cached = count(object(usage, "input_token_details"), "cached_tokens");
            // input_tokens includes the cached ones, so they are subtracted to avoid counting them
            // twice: 1000 input with 800 cached becomes 200 and 800.
            events.push_back(LiveEvent::counted(Tokens(minus(count(usage, "input_tokens"), cached), cached,
                                                       count(usage, "output_tokens"))));
        }
        events.push_back(LiveEvent::of(LiveEvent::Kind::turnEnded));
    } else if (kind == QLatin1String("error")) {
        const Json& error = object(message, "error");
        const auto code = string(error, "code");
        if (code == QStringLiteral("conversation_already_has_active_response")) {
            // The service refused a request because a response is already running; the request is
            // queued again for `due` to release once that response ends.
            answering_ = true;
            waiting_ = {responseRequest()};
        } else if (code == QStringLiteral("response_cancel_not_active") || code == QStringLiteral("invalid_value")) {
        } else {
            events.push_back(LiveEvent::failed(string(error, "message").value_or(QStringLiteral(u"помилка ChatGPT"))));
        }
    }
    return events;
}

} // namespace tuvela
