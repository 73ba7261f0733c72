/*
 * Translates between the program's live-conversation types and the JSON messages of the Gemini
 * Live WebSocket service. For the way out it builds the request with the key, the setup that opens
 * a session, then sound, pictures, tool results and text. For the way back, read turns one
 * incoming message into a list of LiveEvents, in a fixed order that LiveTalk acts on one by one.
 * The resumption handle that read reports has to be kept by the caller and handed back to hello.
 */
#include "Live/GeminiWire.h"

#include "Kernel/Json.h"
#include "Kernel/Saturating.h"

namespace tuvela {

using namespace wirejson;
using Json = nlohmann::json;
using namespace json;

namespace {

// A tool without arguments gets no "parameters" entry at all. Where there are arguments, each is
// declared as a required string. NON_BLOCKING lets the model go on talking while the tool runs,
// which is why result has to say when the answer may be spoken about.
Json declaration(const LiveTool& tool) {
    Json out = {{"name", utf8(tool.name)}, {"description", utf8(tool.purpose)}, {"behavior", "NON_BLOCKING"}};
    if (!tool.arguments.empty()) {
        Json properties = Json::object();
        Json required = Json::array();
        // The map keeps its names in ascending order, which is the order "required" wants.
        for (const auto& [name, description] : tool.arguments) {
            properties[utf8(name)] = {{"type", "STRING"}, {"description", utf8(description)}};
            required.push_back(utf8(name));
        }
        out["parameters"] = {{"type", "OBJECT"}, {"properties", properties}, {"required", required}};
    }
    return out;
}

} // namespace

QUrl GeminiWire::builtInEndpoint() {
    return QUrl(QStringLiteral("wss://generativelanguage.googleapis.com/ws/"
                               "google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent"));
}

GeminiWire::GeminiWire(std::optional<QUrl> url) : url_(url ? *url : builtInEndpoint()) {}

QNetworkRequest GeminiWire::request(const QString& key) const {
    QUrl url = url_;
    // The key is percent-encoded first, because a character such as + or & would otherwise be read
    // as query syntax: "a+b" travels as "a%2Bb". setQuery replaces a query that the configured
    // address already had.
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(key)), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    return request;
}

WireMessages GeminiWire::hello(const QString& system, const std::vector<LiveTool>& tools, const QString& voice,
                               const std::optional<QString>& resume) {
    Json declarations = Json::array();
    for (const LiveTool& tool : tools)
        declarations.push_back(declaration(tool));
    // Even the empty object matters: it asks the service to send resumption handles. With a handle
    // inside, the earlier session is continued.
    Json resumption = Json::object();
    if (resume)
        resumption["handle"] = utf8(*resume);
    // Json::array is spelled out because nlohmann turns a brace list of name and value pairs into
    // an object. The two empty transcription objects switch on the texts that read reports as
    // heard and said. The token limits are strings, as protobuf's JSON form writes 64-bit
    // integers.
    Json setup = {
        {"model", "models/gemini-live-1"},
        {"generationConfig",
         {{"responseModalities", Json::array({"AUDIO"})},
          {"speechConfig", {{"voiceConfig", {{"prebuiltVoiceConfig", {{"voiceName", utf8(voice)}}}}}}}}},
        {"systemInstruction", {{"parts", Json::array({Json{{"text", utf8(system)}}})}}},
        {"tools", Json::array({Json{{"functionDeclarations", declarations}}})},
        {"realtimeInputConfig", {{"automaticActivityDetection", {{"silenceDurationMs", 500}}}}},
        {"inputAudioTranscription", Json::object()},
        {"outputAudioTranscription", Json::object()},
        {"sessionResumption", resumption},
        {"contextWindowCompression",
         {{"triggerTokens", "50000"}, {"slidingWindow", {{"targetTokens", "20000"}}}}},
    };
    return {Json{{"setup", setup}}};
}

// The rate in the MIME type has to agree with rate(), with which LiveTalk starts the sound.
WireMessage GeminiWire::sound(const QByteArray& pcm) {
    return {{"realtimeInput", {{"audio", {{"data", base64(pcm)}, {"mimeType", "audio/pcm;rate=16000"}}}}}};
}

WireMessage GeminiWire::picture(const QByteArray& jpeg) {
    return {{"realtimeInput", {{"video", {{"data", base64(jpeg)}, {"mimeType", "image/jpeg"}}}}}};
}

WireMessages GeminiWire::result(const QString& id, const QString& name, const QString& text) {
    // Such a result is taken in without a spoken reply; other results wait until the model is
    // idle. The comparison is case-sensitive: "nothing to send" is silent, "Nothing to send" is
    // not.
    const bool silent = text.startsWith(QLatin1String("nothing to "));
    Json response = {{"id", utf8(id)},
                     {"name", utf8(name)},
                     {"response", {{"result", utf8(text)}}},
                     {"scheduling", silent ? "SILENT" : "WHEN_IDLE"}};
    return {Json{{"toolResponse", {{"functionResponses", Json::array({response})}}}}};
}

WireMessages GeminiWire::tell(const QString& text) {
    return {Json{{"realtimeInput", {{"text", utf8(text)}}}}};
}

// One message may yield several events, and a message that is not an object yields none. Members
// are tested with contains before message["..."] is used, since nlohmann's operator[] on a const
// object requires that the key exists.
std::vector<LiveEvent> GeminiWire::read(const Json& message) {
    std::vector<LiveEvent> events;
    if (!message.is_object())
        return events;
    if (message.contains("setupComplete"))
        events.push_back(LiveEvent::of(LiveEvent::Kind::ready));

    const Json& activity = object(message, "voiceActivity");
    // A type other than ACTIVITY_START counts as the end of speech.
    if (auto type = string(activity, "type"))
        events.push_back(LiveEvent::voice(*type == QLatin1String("ACTIVITY_START")));

    if (message.contains("toolCall") && message["toolCall"].is_object()) {
        const Json& call = message["toolCall"];
        auto calls = call.find("functionCalls");
        if (calls != call.end() && calls->is_array())
            for (const Json& one : *calls) {
                if (!one.is_object())
                    continue;
                // A missing id or name becomes an empty string, so the call is still reported.
                events.push_back(LiveEvent::call(string(one, "id").value_or(QString()),
                                                 string(one, "name").value_or(QString()),
                                                 strings(object(one, "args"))));
            }
    }

    if (message.contains("serverContent") && message["serverContent"].is_object()) {
        const Json& content = message["serverContent"];
        auto transcript = [&](const char* key) { return string(object(content, key), "text").value_or(QString()); };
        // Interim text carries false and the input transcription true. LiveTalk stores the second
        // kind and merely shows the first after it.
        if (QString interim = transcript("interimInputTranscription"); !interim.isEmpty())
            events.push_back(LiveEvent::heard(interim, false));
        if (QString final = transcript("inputTranscription"); !final.isEmpty())
            events.push_back(LiveEvent::heard(final, true));
        // Sound and transcript that come in the same message as an interruption belong to the
        // answer being cut off, so they are left out. turnComplete is still looked at below.
        if (isTrue(content, "interrupted")) {
            events.push_back(LiveEvent::of(LiveEvent::Kind::interrupted));
        } else {
            const Json& turn = object(content, "modelTurn");
            auto parts = turn.find("parts");
            if (parts != turn.end() && parts->is_array())
                for (const Json& part : *parts) {
                    // Parts marked as thought are the model's reasoning and not part of its
                    // speech.
                    if (!part.is_object() || isTrue(part, "thought"))
                        continue;
                    if (auto data = string(object(part, "inlineData"), "data"))
                        if (auto bytes = unbase64(*data))
                            events.push_back(LiveEvent::audio(*bytes));
                }
            if (QString said = transcript("outputTranscription"); !said.isEmpty())
                events.push_back(LiveEvent::said(said));
        }
        if (isTrue(content, "turnComplete"))
            events.push_back(LiveEvent::of(LiveEvent::Kind::turnEnded));
    }

    const Json& update = object(message, "sessionResumptionUpdate");
    // The handle is reported just when the session can be resumed and the handle has characters,
    // so an empty one does not replace the last usable one.
    if (isTrue(update, "resumable"))
        if (auto handle = string(update, "newHandle"); handle && !handle->isEmpty())
            events.push_back(LiveEvent::resumable(*handle));

    if (message.contains("usageMetadata") && message["usageMetadata"].is_object()) {
        const Json& usage = message["usageMetadata"];
        const std::int64_t cached = count(usage, "cachedContentTokenCount");
        // The prompt count already includes the cached tokens, so they are taken off to avoid
        // counting them twice. With prompt 900, tool use 100 and cached 300, the event carries 700
        // new and 300 cached; a response of 50 with 20 of thoughts makes an answer of 70.
        const std::int64_t prompt = plus(count(usage, "promptTokenCount"), count(usage, "toolUsePromptTokenCount"));
        const std::int64_t answer = plus(count(usage, "responseTokenCount"), count(usage, "thoughtsTokenCount"));
        events.push_back(LiveEvent::counted(Tokens(minus(prompt, cached), cached, answer)));
    }

    // The presence of the notice is enough; the time left that it may carry is not read.
    if (message.contains("goAway"))
        events.push_back(LiveEvent::of(LiveEvent::Kind::closingSoon));

    if (message.contains("error") && message["error"].is_object())
        events.push_back(LiveEvent::failed(string(message["error"], "message").value_or(QStringLiteral(u"помилка Gemini"))));
    return events;
}

} // namespace tuvela
