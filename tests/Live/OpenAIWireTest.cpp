/*
 * Drives one realtime wire through its whole message table without a network: calls go in and JSON
 * comes out, or JSON goes in through read() and LiveEvents come out. The wire remembers what it
 * has read. A response.created, a response.done or an audio delta changes what result(), due() and
 * cut() return later, so the order of calls inside a test is part of what is checked. hello()
 * opens a session and clears the pacing state. Expected messages are compared as parsed JSON,
 * where key order and spacing do not matter but array order does.
 */
#include "Live/OpenAIWire.h"
#include "Live/LiveService.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using nlohmann::json;
using Kind = LiveEvent::Kind;

// The request that makes the model answer. The pacing test counts how often it is handed out.
const json kResponse = json{{"type", "response.create"}};

// json::parse throws on malformed text, so a typo in a literal ends the test instead of reaching
// the wire as a strange message. Callers that want only the state change drop the returned events.
std::vector<LiveEvent> feed(OpenAIWire& wire, const char* text) { return wire.read(json::parse(text)); }

TEST(OpenAIWire, RequestAndSessionUpdate) {
    OpenAIWire wire;
    const QNetworkRequest request = wire.request("sk-1");
    EXPECT_EQ(request.url().toString(), "wss://api.openai.com/v1/realtime?model=gpt-realtime-2.1");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer sk-1");
    // Qt counts this timeout in milliseconds, so the limit is one minute.
    EXPECT_EQ(request.transferTimeout(), 60000);
    // The lookup is by service, so the cast proves which concrete wire it gave: for another type
    // the pointer would be null.
    EXPECT_TRUE(std::dynamic_pointer_cast<OpenAIWire>(LiveServices::wire(LiveService::openai)));

    // The first tool has no parameters and must still carry an empty properties object and an
    // empty required array. The second has one, which appears in both places. The text "ignored"
    // must leave no trace in the message.
    const WireMessages hello = wire.hello("SYS", {{"send", "S", {}}, {"do", "D", {{"request", "R"}}}}, "marin", "ignored");
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0], json::parse(R"({"type":"session.update","session":{
      "type":"realtime","instructions":"SYS","output_modalities":["audio"],"tool_choice":"auto",
      "tools":[
        {"type":"function","name":"send","description":"S","parameters":{"type":"object","properties":{},"required":[]}},
        {"type":"function","name":"do","description":"D","parameters":{"type":"object",
          "properties":{"request":{"type":"string","description":"R"}},"required":["request"]}}],
      "audio":{
        "input":{"format":{"type":"audio/pcm","rate":24000},"transcription":{"model":"gpt-transcribe"},
          "turn_detection":{"type":"semantic_vad","eagerness":"high","create_response":true,"interrupt_response":true}},
        "output":{"format":{"type":"audio/pcm","rate":24000},"voice":"marin"}}}})"));
}

TEST(OpenAIWire, OutgoingItems) {
    OpenAIWire wire;
    // Two bytes, 01 02, become four Base64 characters with one "=" of padding.
    EXPECT_EQ(wire.sound("\x01\x02"), json::parse(R"({"type":"input_audio_buffer.append","audio":"AQI="})"));
    // The three bytes of "jpg" stand in for image data and encode to "anBn" without padding. The
    // picture is a single item with no response.create after it, so showing the screen does not by
    // itself ask for an answer.
    EXPECT_EQ(wire.picture("jpg"), json::parse(R"({"type":"conversation.item.create","item":{"type":"message","role":"user",
      "content":[{"type":"input_image","image_url":"data:image/jpeg;base64,anBn"},{"type":"input_text","text":"[the screen now]"}]}})"));
    // Unlike a picture, a told text does ask for an answer. The item comes first, so that it is
    // already in the conversation when the response is requested.
    const WireMessages told = wire.tell("hi");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], json::parse(R"({"type":"conversation.item.create","item":{"type":"message","role":"user",
      "content":[{"type":"input_text","text":"hi"}]}})"));
    EXPECT_EQ(told[1], kResponse);
}

TEST(OpenAIWire, PacingHoldsAtMostOneResponseRequest) {
    OpenAIWire wire;
    wire.hello("S", {}, "marin", std::nullopt);
    EXPECT_TRUE(wire.due().empty());
    // A response runs: two tool outputs give two items and hold one request.
    feed(wire, R"({"type":"response.created"})");
    // While a response runs, a tool output yields its item alone. The request for an answer is
    // remembered and left for due().
    const WireMessages first = wire.result("c1", "do", "ok");
    const WireMessages second = wire.result("c2", "do", "done");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], json::parse(R"({"type":"conversation.item.create","item":{"type":"function_call_output",
      "call_id":"c2","output":"done"}})"));
    EXPECT_TRUE(wire.due().empty()); // still answering
    feed(wire, R"({"type":"response.done","response":{"status":"completed"}})");
    // Two outputs were given during the response, yet one request comes out. Taking it also clears
    // it, so the next call finds nothing.
    EXPECT_EQ(wire.due(), WireMessages{kResponse});
    EXPECT_TRUE(wire.due().empty());
    // Handing out the request already counts as answering, before any response.created has
    // confirmed it. Otherwise a second request could slip into that gap.
    EXPECT_TRUE(wire.answering());

    // A quiet result asks for nothing and changes nothing.
    feed(wire, R"({"type":"response.done"})");
    // A response.done without a response body still ends the answer.
    EXPECT_FALSE(wire.answering());
    // The wire is idle here, so a single message means that no request was added, not that one is
    // being held.
    EXPECT_EQ(wire.result("c3", "rest", "nothing to say").size(), 1u);
    EXPECT_FALSE(wire.answering());
    EXPECT_TRUE(wire.waiting().empty());
    // Idle: an answer asks at once.
    EXPECT_EQ(wire.result("c4", "do", "ok").size(), 2u);

    // A refused request is held again and goes out after the running response.
    feed(wire, R"({"type":"response.done"})");
    // The refusal is no failure to report, hence no event. It marks the wire as answering again,
    // which is why due() stays empty until the next response.done.
    EXPECT_TRUE(feed(wire, R"({"type":"error","error":{"code":"conversation_already_has_active_response"}})").empty());
    EXPECT_TRUE(wire.due().empty());
    feed(wire, R"({"type":"response.done"})");
    EXPECT_EQ(wire.due(), WireMessages{kResponse});

    // A new connection starts afresh.
    wire.hello("S", {}, "marin", std::nullopt);
    // The request taken just before had left the wire answering, so this shows that hello()
    // cleared it.
    EXPECT_FALSE(wire.answering());
    EXPECT_TRUE(wire.waiting().empty());
}

TEST(OpenAIWire, TruncationNamesTheLastAudioItemOnce) {
    OpenAIWire wire;
    // No audio has been read yet, so there is no item to name.
    EXPECT_TRUE(wire.cut(100).empty());
    EXPECT_EQ(feed(wire, R"({"type":"response.output_audio.delta","item_id":"i1","delta":"AQI="})"),
              std::vector<LiveEvent>{LiveEvent::audio("\x01\x02")});
    // The delta read above left i1 as the item to cut, and the given milliseconds go into
    // audio_end_ms unchanged. The cut uses the item up, so a second one returns nothing.
    EXPECT_EQ(wire.cut(640), WireMessages{json::parse(R"({"type":"conversation.item.truncate","item_id":"i1","content_index":0,"audio_end_ms":640})")});
    EXPECT_TRUE(wire.cut(700).empty());
    feed(wire, R"({"type":"response.output_audio.delta","item_id":"i2","delta":"AQI="})");
    // A delta with no item_id and undecodable audio gives no event, and afterwards not even i2 is
    // left to truncate.
    EXPECT_TRUE(feed(wire, R"({"type":"response.output_audio.delta","delta":"%%"})").empty());
    EXPECT_TRUE(wire.cut(10).empty());
}

TEST(OpenAIWire, ReadsEveryMessageOfItsTable) {
    // Each row pairs one message with the full ordered list of its events. For a finished response
    // the calls come first, then the counts, and turnEnded last. Cached tokens are taken out of
    // the input: 10 with 3 cached gives Tokens(7, 3, 4). An argument that is not a string is
    // dropped, and unreadable arguments give a call with none.
    struct Case { const char* message; std::vector<LiveEvent> events; } cases[] = {
        {"{}", {}},
        {R"({"type":5})", {}},
        {R"({"type":"rate_limits.updated"})", {}},
        {R"({"type":"session.updated"})", {LiveEvent::of(Kind::ready)}},
        {R"({"type":"input_audio_buffer.speech_started"})", {LiveEvent::voice(true), LiveEvent::of(Kind::interrupted)}},
        {R"({"type":"input_audio_buffer.speech_stopped"})", {LiveEvent::voice(false)}},
        {R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"так"})", {LiveEvent::heard(QStringLiteral(u"так"), true)}},
        {R"({"type":"conversation.item.input_audio_transcription.completed"})", {LiveEvent::heard("", true)}},
        {R"({"type":"response.output_audio_transcript.delta","delta":"Sure"})", {LiveEvent::said("Sure")}},
        {R"({"type":"response.done","response":{"status":"completed","output":[
            {"type":"message"},
            {"type":"function_call","call_id":"c1","name":"do","arguments":"{\"request\":\"A\",\"n\":3}"},
            {"type":"function_call","call_id":"c2","name":"send","arguments":"not json"}],
            "usage":{"input_tokens":10,"output_tokens":4,"input_token_details":{"cached_tokens":3}}}})",
         {LiveEvent::call("c1", "do", {{"request", "A"}}), LiveEvent::call("c2", "send", {}),
          LiveEvent::counted(Tokens(7, 3, 4)), LiveEvent::of(Kind::turnEnded)}},
        {R"({"type":"response.done","response":{"status":"cancelled","usage":{"output_tokens":2}}})",
         {LiveEvent::counted(Tokens(0, 0, 2)), LiveEvent::of(Kind::turnEnded)}},
        {R"({"type":"response.done","response":{"status":"failed","status_details":{"error":{"message":"quota"}}}})",
         {LiveEvent::failed("quota"), LiveEvent::of(Kind::turnEnded)}},
        {R"({"type":"response.done","response":{"status":"failed"}})",
         {LiveEvent::failed(QStringLiteral(u"помилка ChatGPT")), LiveEvent::of(Kind::turnEnded)}},
        {R"({"type":"response.done"})", {LiveEvent::of(Kind::turnEnded)}},
        // Counts at and beyond the ends of the range stop there.
        {R"({"type":"response.done","response":{"usage":{"input_tokens":18446744073709551615,"output_tokens":9e81,
            "input_token_details":{"cached_tokens":-1}}}})",
         {LiveEvent::counted(Tokens(INT64_MAX, 0, INT64_MAX)), LiveEvent::of(Kind::turnEnded)}},
        {R"({"type":"response.done","response":{"usage":{"input_tokens":-9223372036854775808,
            "input_token_details":{"cached_tokens":1}}}})",
         {LiveEvent::counted(Tokens(0, 1, 0)), LiveEvent::of(Kind::turnEnded)}},
        {R"({"type":"error","error":{"code":"invalid_value","message":"m"}})", {}},
        {R"({"type":"error","error":{"code":"response_cancel_not_active"}})", {}},
        {R"({"type":"error","error":{"message":"Incorrect API key provided"}})", {LiveEvent::failed("Incorrect API key provided")}},
        {R"({"type":"error"})", {LiveEvent::failed(QStringLiteral(u"помилка ChatGPT"))}},
    };
    for (const Case& c : cases) {
        // A new wire for each row keeps the state left by one message from changing the events of
        // the next.
        OpenAIWire wire;
        EXPECT_EQ(wire.read(json::parse(c.message)), c.events) << c.message;
    }
}

} // namespace
} // namespace tuvela
