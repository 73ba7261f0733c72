#include "Live/GeminiWire.h"
#include "Live/LivePrompt.h"
#include "Live/LiveService.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using nlohmann::json;
using Kind = LiveEvent::Kind;

std::vector<LiveEvent> read(const char* text) {
    GeminiWire wire;
    return wire.read(json::parse(text));
}

TEST(GeminiWire, RequestCarriesOnlyTheKeyInItsQuery) {
    GeminiWire wire(QUrl("ws://127.0.0.1:9/live?old=1"));
    const QString key = QStringLiteral(u"a+b&c=d é/?");
    const QUrl url = wire.request(key).url();
    EXPECT_EQ(url.path(), "/live");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(query.queryItemValue("key", QUrl::FullyDecoded), key);
    EXPECT_FALSE(url.toString(QUrl::FullyEncoded).contains("&c="));
    EXPECT_EQ(wire.request(key).transferTimeout(), 60000);
    EXPECT_EQ(GeminiWire().url().scheme(), "wss");
    EXPECT_TRUE(std::dynamic_pointer_cast<GeminiWire>(LiveServices::wire(LiveService::gemini)));
}

TEST(GeminiWire, SetupHoldsEveryFieldAndTheDeclarations) {
    GeminiWire wire;
    std::vector<LiveTool> tools = LivePrompt::tools();
    tools.push_back({"two", "p", {{"zeta", "z"}, {"alpha", "a"}}});
    const WireMessages hello = wire.hello("SYS", tools, "Kore", QStringLiteral("h1"));
    ASSERT_EQ(hello.size(), 1u);
    const json expectedStart = json::parse(R"({
      "model":"models/gemini-live-1",
      "generationConfig":{"responseModalities":["AUDIO"],
        "speechConfig":{"voiceConfig":{"prebuiltVoiceConfig":{"voiceName":"Kore"}}}},
      "systemInstruction":{"parts":[{"text":"SYS"}]},
      "realtimeInputConfig":{"automaticActivityDetection":{"silenceDurationMs":500}},
      "inputAudioTranscription":{}, "outputAudioTranscription":{},
      "sessionResumption":{"handle":"h1"},
      "contextWindowCompression":{"triggerTokens":"50000","slidingWindow":{"targetTokens":"20000"}}})");
    json setup = hello[0].at("setup");
    json declared = setup.at("tools");
    setup.erase("tools");
    EXPECT_EQ(setup, expectedStart);
    ASSERT_EQ(hello[0].size(), 1u);
    ASSERT_EQ(declared.size(), 1u);
    const json& declarations = declared[0].at("functionDeclarations");
    ASSERT_EQ(declarations.size(), 10u);
    EXPECT_EQ(declarations[2], json::parse(R"({"name":"send","description":"Sends at once the message that is written in the open field.","behavior":"NON_BLOCKING"})"));
    EXPECT_EQ(declarations[9], json::parse(R"({"name":"two","description":"p","behavior":"NON_BLOCKING",
      "parameters":{"type":"OBJECT","properties":{"alpha":{"type":"STRING","description":"a"},
      "zeta":{"type":"STRING","description":"z"}},"required":["alpha","zeta"]}})"));
    EXPECT_EQ(wire.hello("S", {}, "Puck", std::nullopt)[0]["setup"]["sessionResumption"], json::object());
    EXPECT_EQ(wire.hello("S", {}, "Puck", std::nullopt)[0]["setup"]["tools"], json::parse(R"([{"functionDeclarations":[]}])"));
}

TEST(GeminiWire, OutgoingMessages) {
    GeminiWire wire;
    EXPECT_EQ(wire.sound(QByteArray("\x01\x02", 2)), json::parse(R"({"realtimeInput":{"audio":{"data":"AQI=","mimeType":"audio/pcm;rate=16000"}}})"));
    EXPECT_EQ(wire.sound({}), json::parse(R"({"realtimeInput":{"audio":{"data":"","mimeType":"audio/pcm;rate=16000"}}})"));
    EXPECT_EQ(wire.picture("jpg"), json::parse(R"({"realtimeInput":{"video":{"data":"anBn","mimeType":"image/jpeg"}}})"));
    EXPECT_EQ(wire.tell("hi"), WireMessages{json::parse(R"({"realtimeInput":{"text":"hi"}})")});
    EXPECT_TRUE(wire.cut(300).empty());
    EXPECT_TRUE(wire.due().empty());
    struct Case { const char* text; const char* scheduling; } cases[] = {
        {"nothing to say", "SILENT"}, {"nothing to ", "SILENT"}, {"Nothing to say", "WHEN_IDLE"},
        {"nothing to", "WHEN_IDLE"}, {"ok", "WHEN_IDLE"}};
    for (const Case& c : cases) {
        const WireMessages result = wire.result("7", "do", c.text);
        ASSERT_EQ(result.size(), 1u);
        json expected = {{"toolResponse", {{"functionResponses", json::array({json{{"id", "7"}, {"name", "do"},
            {"response", {{"result", c.text}}}, {"scheduling", c.scheduling}}})}}}};
        EXPECT_EQ(result[0], expected) << c.text;
    }
}

TEST(GeminiWire, ReadsEveryMessageInTheTablesOrder) {
    struct Case { const char* message; std::vector<LiveEvent> events; } cases[] = {
        {"{}", {}},
        {R"({"somethingElse":{"a":1}})", {}},
        {R"({"setupComplete":{},"goAway":{"timeLeft":"5s"}})", {LiveEvent::of(Kind::ready), LiveEvent::of(Kind::closingSoon)}},
        {R"({"setupComplete":null})", {LiveEvent::of(Kind::ready)}},
        {R"({"voiceActivity":{"type":"ACTIVITY_START"}})", {LiveEvent::voice(true)}},
        {R"({"voiceActivity":{"type":"ACTIVITY_END"}})", {LiveEvent::voice(false)}},
        {R"({"voiceActivity":{"type":5}})", {}},
        {R"({"toolCall":{"functionCalls":[{"id":"7","name":"do","args":{"request":"A","n":3}},{"args":"x"},5]}})",
         {LiveEvent::call("7", "do", {{"request", "A"}}), LiveEvent::call("", "", {})}},
        {R"({"toolCall":{"functionCalls":"no"}})", {}},
        {R"({"serverContent":{"interimInputTranscription":{"text":"ab"},"inputTranscription":{"text":"abc"},
            "modelTurn":{"parts":[{"inlineData":{"data":"AQI="}}]},"outputTranscription":{"text":"x"},"turnComplete":true}})",
         {LiveEvent::heard("ab", false), LiveEvent::heard("abc", true), LiveEvent::audio("\x01\x02"), LiveEvent::said("x"),
          LiveEvent::of(Kind::turnEnded)}},
        {R"({"serverContent":{"interrupted":true,"modelTurn":{"parts":[{"inlineData":{"data":"AQI="}}]},
            "outputTranscription":{"text":"x"},"turnComplete":true}})",
         {LiveEvent::of(Kind::interrupted), LiveEvent::of(Kind::turnEnded)}},
        {R"({"serverContent":{"modelTurn":{"parts":[{"thought":true,"inlineData":{"data":"AQI="}},
            {"thought":false,"inlineData":{"data":"AwQ="}},{"inlineData":{"data":"!!!"}},{"text":"t"}]}}})",
         {LiveEvent::audio("\x03\x04")}},
        {R"({"serverContent":{"inputTranscription":{"text":""},"outputTranscription":{"text":""}}})", {}},
        {R"({"sessionResumptionUpdate":{"newHandle":"h9","resumable":true}})", {LiveEvent::resumable("h9")}},
        {R"({"sessionResumptionUpdate":{"newHandle":"h9","resumable":false}})", {}},
        {R"({"sessionResumptionUpdate":{"newHandle":"","resumable":true}})", {}},
        {R"({"usageMetadata":{"promptTokenCount":10,"toolUsePromptTokenCount":2,"cachedContentTokenCount":3,
            "responseTokenCount":4.9,"thoughtsTokenCount":1}})", {LiveEvent::counted(Tokens(9, 3, 5))}},
        {R"({"usageMetadata":{"promptTokenCount":1,"cachedContentTokenCount":5}})", {LiveEvent::counted(Tokens(0, 5, 0))}},
        {R"({"usageMetadata":{}})", {LiveEvent::counted(Tokens(0, 0, 0))}},
        // Counts at and beyond the ends of the range stop there.
        {R"({"usageMetadata":{"promptTokenCount":9223372036854775807,"toolUsePromptTokenCount":1,
            "responseTokenCount":18446744073709551615,"thoughtsTokenCount":2e19}})",
         {LiveEvent::counted(Tokens(INT64_MAX, 0, INT64_MAX))}},
        {R"({"usageMetadata":{"promptTokenCount":0,"cachedContentTokenCount":-9223372036854775808}})",
         {LiveEvent::counted(Tokens(INT64_MAX, 0, 0))}},
        {R"({"usageMetadata":{"promptTokenCount":-9223372036854775808,"cachedContentTokenCount":1,
            "responseTokenCount":-1e30,"thoughtsTokenCount":-1}})", {LiveEvent::counted(Tokens(0, 1, 0))}},
        {R"({"usageMetadata":{"promptTokenCount":9e81,"cachedContentTokenCount":9223372036854775808}})",
         {LiveEvent::counted(Tokens(0, INT64_MAX, 0))}},
        {R"({"error":"bad"})", {}},
        {R"({"error":{}})", {LiveEvent::failed(QStringLiteral(u"помилка Gemini"))}},
        {R"({"error":{"message":"API key not valid"}})", {LiveEvent::failed("API key not valid")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.message), c.events) << c.message;
}

} // namespace
} // namespace tuvela
