/*
 * Drives LiveTalk through whole conversations with a fake service, a fake sound device and a clock
 * that moves by hand. Rig wires them together: what a test posts goes over the socket through the
 * wire into the talk, whose callbacks fill the lists in Rig, and what the talk sends back is kept
 * by the server. Delivery is asynchronous, so a test has to wait with spinUntil for a visible
 * effect before it checks further or moves the clock. Retry waits, the start timeout and playback
 * follow that clock, not real time.
 */
#include "Live/LiveTalk.h"

#include "FakeSound.h"
#include "Kernel/TuvelaError.h"
#include "Live/FakeGemini.h"
#include "Live/LiveService.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeSound;
using test::ManualClock;
using test::run;
using test::spinUntil;

// The ending 4711 is looked for on its own in ~Rig, so a key logged in part is caught as well.
const QString kKey = QStringLiteral("secret-key-4711");

// One conversation against the fake service, in the given dialect.
struct Rig {
    LiveService service;
    // Shared by the talk and the fake sound, so one advance moves timeouts and playback together.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeGemini server;
    std::shared_ptr<FakeSound::Record> record = std::make_shared<FakeSound::Record>();
    // Borrowed: the talk owns the sound once the constructor has moved it in.
    FakeSound* sound = nullptr;
    std::shared_ptr<Wire> wire;
    std::shared_ptr<LiveTalk> talk;
    // One entry for each time the talk asked for the system text, with the earlier lines it
    // passed; an empty entry means a session that was given no history.
    std::vector<QStringList> systems;
    QStringList logs, ends;
    std::vector<std::pair<QString, bool>> heard, said;
    std::vector<bool> voices;
    int levels = 0; // every microphone chunk the talk has taken
    std::vector<std::pair<QString, LiveTalk::Arguments>> calls;
    int looks = 0;

    explicit Rig(LiveService service, QString key = kKey, std::optional<QUrl> url = std::nullopt) : service(service) {
        EXPECT_TRUE(server.start());
        // Pairs of a text to look for and the reply to it. For Gemini the fake's own answers are
        // left in place; a test that wants no ready empties them.
        if (service == LiveService::openai)
            server.answers = {{QStringLiteral("\"session.update\""), QStringLiteral(R"({"type":"session.updated"})")}};
        wire = LiveServices::wire(service, url ? *url : QUrl(server.address()));
        auto fake = std::make_unique<FakeSound>(clock, record);
        sound = fake.get();
        talk = LiveTalk::make(wire, key, QStringLiteral("Kore"),
                              [this](const QStringList& earlier) {
                                  systems.push_back(earlier);
                                  return QStringLiteral("SYS");
                              },
                              std::move(fake), clock);
        talk->log = [this](const QString& line) { logs << line; };
        talk->onEnd = [this](const QString& message) { ends << message; };
        talk->onHeard = [this](const QString& text, bool final) { heard.emplace_back(text, final); };
        talk->onSaid = [this](const QString& text, bool final) { said.emplace_back(text, final); };
        talk->onVoice = [this](bool on) { voices.push_back(on); };
        talk->onLevel = [this](float) { ++levels; };
        talk->look = [this]() -> QCoro::Task<std::optional<QByteArray>> {
            ++looks;
            co_return QByteArray("JPEG!");
        };
        // The parameters are taken by value because a coroutine can outlive the call that started
        // it, and references could then dangle. The answers differ by tool so that replies sent
        // together can be told apart.
        talk->onCall = [this](QString name, LiveTalk::Arguments arguments) -> QCoro::Task<QString> {
            calls.emplace_back(name, arguments);
            if (name == QLatin1String("do"))
                co_return QStringLiteral("Відкрив Telegram");
            if (name == QLatin1String("write"))
                co_return QStringLiteral("ok, written");
            co_return QStringLiteral("ok, sent");
        };
    }
    ~Rig() {
        // Stops first, so that lines logged while stopping are checked too. The lists declared
        // after talk are destroyed before it, so the talk has to be stopped while the callbacks
        // can still write to them.
        talk->stop();
        for (const QString& line : std::as_const(logs))
            EXPECT_FALSE(line.contains(kKey) || line.contains("4711")) << line.toStdString();
    }

    bool gemini() const { return service == LiveService::gemini; }
    std::vector<json> sent() const {
        std::vector<json> out;
        for (const QString& text : server.messages())
            out.push_back(json::parse(text.toStdString(), nullptr, false));
        return out;
    }
    // The received messages that hold `needle`.
    QStringList holding(const QString& needle) const { return server.messages().filter(needle); }
    bool waitFor(const QString& needle, int count = 1) {
        return spinUntil([&] { return holding(needle).size() >= count; });
    }
    void post(const char* text) { server.send(QString::fromUtf8(text)); }
};

class LiveTalkDialects : public ::testing::TestWithParam<LiveService> {};

TEST_P(LiveTalkDialects, AWholeConversationAgainstTheFakeService) {
    Rig rig(GetParam());
    run(rig.talk->start(true));
    EXPECT_TRUE(rig.talk->isReady());
    EXPECT_EQ(rig.record->startedAt, rig.wire->rate());
    ASSERT_EQ(rig.systems.size(), 1u);
    EXPECT_TRUE(rig.systems[0].isEmpty());
    const QStringList first = rig.server.messages();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first[0].contains(rig.gemini() ? "\"setup\"" : "\"session.update\""));

    // The microphone goes out chunk by chunk once ready.
    rig.sound->capture(QByteArray("\x01\x02", 2), 0.0f);
    // AQI= is the base64 form of the bytes 01 02 captured above.
    ASSERT_TRUE(rig.waitFor(rig.gemini() ? "AQI=" : "input_audio_buffer.append"));

    // The owner starts speaking: one picture goes out.
    rig.post(rig.gemini() ? R"({"voiceActivity":{"type":"ACTIVITY_START"}})"
                          : R"({"type":"input_audio_buffer.speech_started"})");
    ASSERT_TRUE(rig.waitFor(QString::fromLatin1(QByteArray("JPEG!").toBase64())));
    EXPECT_EQ(rig.looks, 1);
    EXPECT_EQ(rig.voices, std::vector<bool>{true});
    EXPECT_TRUE(rig.waitFor("image/jpeg") || rig.waitFor("image\\/jpeg"));

    // The owner's words and a do call whose result goes back.
    if (rig.gemini()) {
        // Each onHeard carries the whole utterance so far. The interim Теле is shown after the
        // settled Відкрий but not kept, so the next settled piece takes its place; otherwise the
        // text would end as ТелеТелеграм.
        rig.post(R"({"serverContent":{"inputTranscription":{"text":"Відкрий "}}})");
        rig.post(R"({"serverContent":{"interimInputTranscription":{"text":"Теле"}}})");
        rig.post(R"({"serverContent":{"inputTranscription":{"text":"Телеграм"}}})");
        rig.post(R"({"voiceActivity":{"type":"ACTIVITY_END"}})");
        rig.post(R"({"toolCall":{"functionCalls":[{"id":"7","name":"do","args":{"request":"Відкрий Телеграм"}}]}})");
    } else {
        rig.post(R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"Відкрий Телеграм"})");
        rig.post(R"({"type":"input_audio_buffer.speech_stopped"})");
        rig.post(R"({"type":"response.created"})");
        // In this dialect the arguments are JSON inside a JSON string and have to be parsed a
        // second time; Gemini sends an object. Both must reach onCall as the same map.
        rig.post(R"({"type":"response.done","response":{"status":"completed","output":[{"type":"function_call",
            "call_id":"7","name":"do","arguments":"{\"request\":\"Відкрий Телеграм\"}"}]}})");
    }
    ASSERT_TRUE(rig.waitFor(QStringLiteral(u"Відкрив Telegram")));
    const QString reply = rig.holding(QStringLiteral(u"Відкрив Telegram")).first();
    EXPECT_TRUE(reply.contains(rig.gemini() ? "toolResponse" : "function_call_output")) << reply.toStdString();
    EXPECT_EQ(rig.calls.at(0), (std::pair<QString, LiveTalk::Arguments>{"do", {{"request", QStringLiteral(u"Відкрий Телеграм")}}}));
    EXPECT_EQ(rig.voices, (std::vector<bool>{true, false}));
    if (rig.gemini())
        EXPECT_EQ(rig.heard, (std::vector<std::pair<QString, bool>>{{QStringLiteral(u"Відкрий "), true},
                                                                     {QStringLiteral(u"Відкрий Теле"), false},
                                                                     {QStringLiteral(u"Відкрий Телеграм"), true}}));
    else
        EXPECT_EQ(rig.heard, (std::vector<std::pair<QString, bool>>{{QStringLiteral(u"Відкрий Телеграм"), true}}));
    EXPECT_TRUE(rig.talk->history().contains(QStringLiteral(u"done: Відкрий Телеграм -> Відкрив Telegram")));
    // Handing in a result does not make this service speak; a response has to be asked for.
    if (!rig.gemini()) {
        EXPECT_TRUE(rig.waitFor("response.create"));
    }

    // A write and a send at once: both answers go back; what is written never reaches the log.
    if (rig.gemini())
        rig.post(R"({"toolCall":{"functionCalls":[{"id":"8","name":"write","args":{"text":"hunter2"}},
                                                  {"id":"9","name":"send","args":{}}]}})");
    else {
        rig.post(R"({"type":"response.created"})");
        rig.post(R"({"type":"response.done","response":{"status":"completed","output":[
            {"type":"function_call","call_id":"8","name":"write","arguments":"{\"text\":\"hunter2\"}"},
            {"type":"function_call","call_id":"9","name":"send","arguments":"{}"}]}})");
    }
    ASSERT_TRUE(rig.waitFor("ok, written"));
    ASSERT_TRUE(rig.waitFor("ok, sent"));
    EXPECT_EQ(rig.calls.at(1).second, (LiveTalk::Arguments{{"text", "hunter2"}}));
    EXPECT_TRUE(rig.logs.filter("hunter2").isEmpty()) << rig.logs.join('\n').toStdString();
    // The log names the tool, which shows that the call was logged and just its text left out.
    EXPECT_FALSE(rig.logs.filter("live: write").isEmpty());

    // The model speaks half a second and is talked over after 0.2 s.
    const QByteArray speech(24000, '\x10');
    const QString audio = QString::fromLatin1(speech.toBase64());
    if (rig.gemini()) {
        rig.server.send(QStringLiteral(R"({"serverContent":{"modelTurn":{"parts":[{"inlineData":{"data":"%1"}}]},
            "outputTranscription":{"text":"Відкрив, "}}})").arg(audio));
        rig.post(R"({"serverContent":{"outputTranscription":{"text":"що далі?"}}})");
    } else {
        rig.server.send(QStringLiteral(R"({"type":"response.output_audio.delta","item_id":"i5","delta":"%1"})").arg(audio));
        rig.post(R"({"type":"response.output_audio_transcript.delta","delta":"Відкрив, "})");
        rig.post(R"({"type":"response.output_audio_transcript.delta","delta":"що далі?"})");
    }
    // The last text follows the audio on the same connection, so once both texts are in, the audio
    // has been handled as well.
    ASSERT_TRUE(spinUntil([&] { return rig.said.size() >= 2; }));
    EXPECT_EQ(rig.record->said, QByteArrayList{speech});
    EXPECT_TRUE(rig.sound->playing());
    rig.clock->advance(200ms);
    const int hushes = rig.record->hushes;
    rig.post(rig.gemini() ? R"({"serverContent":{"interrupted":true}})" : R"({"type":"input_audio_buffer.speech_started"})");
    ASSERT_TRUE(spinUntil([&] { return rig.said.size() >= 3; }));
    EXPECT_EQ(rig.record->hushes, hushes + 1);
    EXPECT_FALSE(rig.sound->playing());
    // The cut closes the turn: the pieces said so far come once more as one final text, and that
    // text goes into the history.
    EXPECT_EQ(rig.said.back(), (std::pair<QString, bool>{QStringLiteral(u"Відкрив, що далі?"), true}));
    EXPECT_EQ(rig.said[0], (std::pair<QString, bool>{QStringLiteral(u"Відкрив, "), false}));
    EXPECT_EQ(rig.talk->history().last(), QStringLiteral(u"you: Відкрив, що далі?"));
    if (!rig.gemini()) {
        ASSERT_TRUE(rig.waitFor("conversation.item.truncate"));
        const json cut = json::parse(rig.holding("conversation.item.truncate").first().toStdString());
        EXPECT_EQ(cut["item_id"], "i5");
        // The id comes from the audio delta and the time from the playback: 200 of 500 ms were
        // heard. It tells the service where to cut its own copy of the speech.
        EXPECT_EQ(cut["audio_end_ms"], 200);
        // The first barge-in found nothing playing and cut nothing.
        EXPECT_EQ(rig.holding("conversation.item.truncate").size(), 1);
    }

    // stop closes the connection normally and the sound.
    const int stops = rig.record->stops;
    rig.talk->stop();
    EXPECT_TRUE(rig.talk->isClosed());
    EXPECT_GT(rig.record->stops, stops);
    // A stop that was asked for is not reported as an end.
    EXPECT_TRUE(rig.ends.isEmpty());
}

TEST_P(LiveTalkDialects, ARefusedKeyIsNamed) {
    Rig rig(GetParam());
    // Without an answer to the setup the talk stays in its opening, so the refusal below meets a
    // start that is still pending.
    if (rig.gemini())
        rig.server.answers = {};
    else
        rig.server.answers = {{QStringLiteral("session.update"),
                               QStringLiteral(R"({"type":"error","error":{"message":"Incorrect API key provided."}})")}};
    auto starting = rig.talk->start(false);
    if (rig.gemini()) {
        ASSERT_TRUE(spinUntil([&] { return !rig.server.messages().isEmpty(); }));
        rig.server.close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("API key not valid. Please pass a valid API key."));
    }
    try {
        run(std::move(starting));
        FAIL() << "connected";
    } catch (const TuvelaError& error) {
        EXPECT_EQ(error.message(), QStringLiteral(u"Ключ не підійшов"));
    }
    EXPECT_TRUE(rig.talk->isClosed());
    // A failed start is told once, by the exception, and not through onEnd as well.
    EXPECT_TRUE(rig.ends.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Both, LiveTalkDialects, ::testing::Values(LiveService::gemini, LiveService::openai),
                         [](const auto& info) { return LiveServices::rawValue(info.param).toStdString(); });

TEST(LiveTalk, RetryLadderResumesFirstThenStartsAfreshThenEnds) {
    Rig rig(LiveService::gemini);
    run(rig.talk->start(false));
    // The handle first: once the words that follow it are taken, so is the handle.
    rig.post(R"({"sessionResumptionUpdate":{"newHandle":"h9","resumable":true}})");
    rig.post(R"({"serverContent":{"outputTranscription":{"text":"Привіт"},"turnComplete":true}})");
    // One message with text and turnComplete gives two calls, the piece and then the final text.
    ASSERT_TRUE(spinUntil([&] { return rig.said.size() == 2; }));

    // The wait grows by 700 ms with each try. The first try resumes by handle and passes no
    // history; the later ones drop the handle and pass the earlier lines instead. Becoming ready
    // in between does not start the ladder over.
    struct Step { Duration wait; bool handle; bool earlier; } steps[] = {
        {700ms, true, false}, {1400ms, false, true}, {2100ms, false, true}, {2800ms, false, true}};
    int connections = 1;
    for (const Step& step : steps) {
        rig.server.drop();
        // A sleeper shows that the loss was noticed and the wait has begun; time moved before that
        // would not count towards it.
        ASSERT_TRUE(spinUntil([&] { return rig.clock->sleepers() == 1; })) << connections;
        rig.clock->advance(step.wait - 1ms);
        // The retry still sleeps: nothing has connected again.
        EXPECT_EQ(rig.clock->sleepers(), 1) << "too early";
        rig.clock->advance(1ms);
        ++connections;
        ASSERT_TRUE(spinUntil([&] { return rig.server.connections() == connections && rig.talk->isReady(); }));
        const QString setup = rig.holding("\"setup\"").last();
        EXPECT_EQ(setup.contains("\"handle\":\"h9\""), step.handle) << setup.toStdString();
        EXPECT_EQ(!rig.systems.back().isEmpty(), step.earlier);
        if (step.earlier) {
            EXPECT_EQ(rig.systems.back(), QStringList{QStringLiteral(u"you: Привіт")});
        }
    }
    EXPECT_TRUE(rig.ends.isEmpty());
    rig.server.drop();
    ASSERT_TRUE(spinUntil([&] { return !rig.ends.isEmpty(); }));
    EXPECT_EQ(rig.ends, QStringList{QStringLiteral(u"Зв'язок із живим голосом обірвався")});
    EXPECT_TRUE(rig.talk->isClosed());
    EXPECT_EQ(rig.clock->sleepers(), 0);
    // Four losses that were retried and the fifth that ended the talk.
    EXPECT_EQ(rig.logs.filter("live: closed, ").size(), 5);
}

TEST(LiveTalk, AToolResultWhoseConnectionWasLostIsToldOnTheNextOne) {
    Rig rig(LiveService::gemini);
    std::optional<Feed<int>> release;
    rig.talk->onCall = [&](QString, LiveTalk::Arguments) -> QCoro::Task<QString> {
        auto [wait, feed] = Stream<int>::make();
        // Lets the test end the call when it likes, and by being set shows that the call has
        // begun.
        release = feed;
        co_await wait.next();
        co_return QStringLiteral("ok, done");
    };
    run(rig.talk->start(false));
    rig.post(R"({"toolCall":{"functionCalls":[{"id":"7","name":"do","args":{"request":"Зроби"}}]}})");
    ASSERT_TRUE(spinUntil([&] { return release.has_value(); }));
    rig.server.drop();
    ASSERT_TRUE(spinUntil([&] { return rig.clock->sleepers() == 1; }));
    // Ends the stream, so next returns and the tool finishes while there is no connection to send
    // its result on.
    release->finish();
    ASSERT_TRUE(spinUntil([&] { return rig.talk->history().filter("done: ").size() == 1; }));
    rig.clock->advance(700ms);
    // The new connection gets the result as marked text and no toolResponse is sent. The history
    // took its line when the tool finished, and telling it later must not add another.
    ASSERT_TRUE(rig.waitFor("[done meanwhile] "));
    EXPECT_TRUE(rig.holding("toolResponse").isEmpty());
    EXPECT_EQ(rig.talk->history().filter("done: ").size(), 1);
    EXPECT_TRUE(rig.holding("[done meanwhile] ").first().contains(QStringLiteral(u"Зроби -> ok, done")));
}

TEST(LiveTalk, ClosingSoonWaitsForTheSpeechThenResumesAtOnce) {
    Rig rig(LiveService::gemini);
    run(rig.talk->start(true));
    rig.post(R"({"sessionResumptionUpdate":{"newHandle":"h9","resumable":true}})");
    rig.server.send(QStringLiteral(R"({"serverContent":{"modelTurn":{"parts":[{"inlineData":{"data":"%1"}}]}}})")
                        .arg(QString::fromLatin1(QByteArray(24000, '\x10').toBase64())));
    ASSERT_TRUE(spinUntil([&] { return rig.sound->playing(); }));
    rig.post(R"({"goAway":{}})");
    // A failure after ready is only logged.
    rig.post(R"({"error":{"message":"API key expired"}})");
    // This error was sent after goAway, so seeing it logged shows that goAway has been handled
    // too. The connection count below then proves that the talk waited for the speech, not that
    // the test looked too early.
    ASSERT_TRUE(spinUntil([&] { return !rig.logs.filter("API key expired").isEmpty(); }));
    EXPECT_EQ(rig.server.connections(), 1);
    EXPECT_TRUE(rig.talk->isReady());
    // 600 ms is past the 500 ms of speech. From here the clock stands still, so the new connection
    // has to come without the 700 ms wait that follows a loss.
    rig.clock->advance(600ms);
    rig.post(R"({"goAway":{}})");
    ASSERT_TRUE(spinUntil([&] { return rig.server.connections() == 2 && rig.talk->isReady(); }));
    EXPECT_TRUE(rig.holding("\"setup\"").last().contains("\"handle\":\"h9\""));
    // The old connection was let go before the new one opened: its close is never heard.
    EXPECT_TRUE(rig.logs.filter("live: closed").isEmpty());
    EXPECT_TRUE(rig.ends.isEmpty());

    // While the model is not to be heard its audio is dropped.
    rig.talk->setSpeaks(false);
    const auto said = rig.record->said.size();
    rig.post(R"({"serverContent":{"modelTurn":{"parts":[{"inlineData":{"data":"AQI="}}]},"outputTranscription":{"text":"x"}}})");
    // The text travels in the same message as the audio, so its arrival shows that the audio was
    // handled. Text still gets through with speaking off.
    ASSERT_TRUE(spinUntil([&] { return !rig.said.empty() && rig.said.back().first == "x"; }));
    EXPECT_EQ(rig.record->said.size(), said);
}

TEST(LiveTalk, StopDuringTheRetryWaitConnectsNoMore) {
    Rig rig(LiveService::gemini);
    run(rig.talk->start(false));
    rig.server.drop();
    ASSERT_TRUE(spinUntil([&] { return rig.clock->sleepers() == 1; }));
    rig.talk->stop();
    // Stopping has to end the sleep itself, since the clock has not moved.
    ASSERT_TRUE(spinUntil([&] { return rig.clock->sleepers() == 0; }));
    // The retry has ended without connecting: time passing does nothing more.
    rig.clock->advance(1s);
    EXPECT_EQ(rig.server.connections(), 1);
    EXPECT_TRUE(rig.ends.isEmpty());
}

TEST(LiveTalk, ACloseReasonNamingTheKeyEndsAlsoAfterReady) {
    Rig rig(LiveService::gemini);
    run(rig.talk->start(false));
    rig.server.close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("The KEY was revoked"));
    // The clock stands still, so the end has to come without a retry; a plain drop after ready
    // goes through the ladder first.
    ASSERT_TRUE(spinUntil([&] { return !rig.ends.isEmpty(); }));
    EXPECT_EQ(rig.ends, QStringList{QStringLiteral(u"Ключ не підійшов")});
    EXPECT_TRUE(rig.talk->isClosed());
}

TEST(LiveTalk, StartFailures) {
    {
        // An empty key is refused before the sound or a connection is opened.
        Rig rig(LiveService::gemini, QString());
        EXPECT_THROW(run(rig.talk->start(true)), TuvelaError);
        EXPECT_EQ(rig.server.connections(), 0);
        EXPECT_EQ(rig.record->starts, 0);
    }
    {   // Plain WebSocket only to this computer.
        Rig rig(LiveService::gemini, kKey, QUrl("ws://example.com/live"));
        EXPECT_THROW(run(rig.talk->start(false)), TuvelaError);
    }
    {   // No ready in 15 s.
        Rig rig(LiveService::gemini);
        rig.server.answers = {};
        auto starting = rig.talk->start(false);
        // The clock is moved once the setup has arrived, so the talk is surely waiting for the
        // answer that will not come.
        ASSERT_TRUE(spinUntil([&] { return !rig.server.messages().isEmpty(); }));
        rig.clock->advance(15s);
        try {
            run(std::move(starting));
            FAIL();
        } catch (const TuvelaError& error) {
            EXPECT_EQ(error.message(), QStringLiteral(u"Немає зв'язку з живим голосом"));
        }
        EXPECT_TRUE(rig.talk->isClosed());
        // A closed talk has let its connection go: what still comes reaches nothing.
        rig.post(R"({"setupComplete":{}})");
        EXPECT_FALSE(rig.talk->isReady());
    }
    {   // Stopped while opening.
        Rig rig(LiveService::gemini);
        rig.server.answers = {};
        auto starting = rig.talk->start(false);
        // A real timer, not the manual clock: it fires inside the event loop that run turns, while
        // start is still waiting.
        QTimer::singleShot(20, [&] { rig.talk->stop(); });
        EXPECT_THROW(run(std::move(starting)), Cancelled);
    }
    {   // The sound cannot start: no connection.
        Rig rig(LiveService::gemini);
        rig.record->failWith = QStringLiteral(u"мікрофон не знайдено");
        // The sound starts before any connection is opened.
        EXPECT_THROW(run(rig.talk->start(true)), TuvelaError);
        EXPECT_EQ(rig.server.connections(), 0);
    }
}

TEST(LiveTalk, LocalVoiceOnsetAndTheChunksHeldWhileNotReady) {
    Rig rig(LiveService::gemini);
    rig.server.answers = {};
    auto starting = rig.talk->start(true);
    ASSERT_TRUE(spinUntil([&] { return !rig.server.messages().isEmpty(); }));
    // Loud chunks every 0.1 s: the one 0.2 s after the first is the onset.
    for (int i = 0; i < 3; ++i) {
        // Each loud chunk has its own bytes, so the end of the test can tell whether the first was
        // pushed out.
        rig.sound->capture(QByteArray(2, char(i + 1)), 0.5f);
        // The chunk has to be taken before the clock moves on, or it would be timed too late.
        ASSERT_TRUE(spinUntil([&] { return rig.levels == i + 1; }));
        EXPECT_EQ(rig.voices.size(), i < 2 ? 0u : 1u) << i;
        rig.clock->advance(100ms);
    }
    // Quiet: more than one second after the last loud chunk the owner has stopped.
    rig.clock->advance(900ms);
    // The last loud chunk came at 0.2 s and it is now 1.2 s: exactly one second, which is not yet
    // enough. The next chunk, at 1.21 s, ends the voice.
    rig.sound->capture(QByteArray(2, '\0'), 0.0f);
    ASSERT_TRUE(spinUntil([&] { return rig.levels == 4; }));
    EXPECT_EQ(rig.voices, (std::vector<bool>{true}));
    rig.clock->advance(10ms);
    rig.sound->capture(QByteArray(2, '\0'), 0.0f);
    ASSERT_TRUE(spinUntil([&] { return rig.voices.size() == 2; }));
    EXPECT_EQ(rig.voices, (std::vector<bool>{true, false}));
    // Then 200 more chunks while not ready: the first ones are pushed out.
    for (int i = 0; i < 200; ++i)
        rig.sound->capture(QByteArray(2, char(0x40)), 0.0f);
    ASSERT_TRUE(spinUntil([&] { return rig.levels == 205; }));
    // Ready: the picture first, then the latest 200 chunks.
    rig.post(R"({"setupComplete":{}})");
    run(std::move(starting));
    // One setup, one picture and 200 chunks make 202; of the 205 taken, the oldest five are gone.
    ASSERT_TRUE(spinUntil([&] { return rig.server.messages().size() >= 202; }));
    const QStringList messages = rig.server.messages();
    EXPECT_TRUE(messages[1].contains("image/jpeg"));
    EXPECT_EQ(messages.filter("realtimeInput\":{\"audio").size(), 200);
    // Place 2 is the first chunk sent, which would be the bytes 01 01 if nothing had been dropped.
    EXPECT_FALSE(messages[2].contains(QString::fromLatin1(QByteArray(2, char(1)).toBase64())));
}

TEST(LiveTalk, HistoryKeepsTwentyLinesAtMost) {
    Rig rig(LiveService::gemini);
    run(rig.talk->start(false));
    for (int i = 1; i <= 21; ++i)
        rig.server.send(QStringLiteral(R"({"serverContent":{"outputTranscription":{"text":" a%1 "},"turnComplete":true}})").arg(i));
    ASSERT_TRUE(spinUntil([&] { return rig.said.size() == 42; }));
    // Of 21 lines the first eight are gone and 13 stay, a9 to a21, so the history is not simply
    // the latest 20. The spaces around each text are trimmed.
    EXPECT_EQ(rig.talk->history().size(), 13);
    EXPECT_EQ(rig.talk->history().last(), "you: a21");
    EXPECT_EQ(rig.talk->history().first(), "you: a9");
}

TEST(LiveTalk, TrySoundTellsWhetherItPlayedAndWhereItWasCut) {
    Rig rig(LiveService::gemini);
    // No start is needed for this. The clock does not move, so the sound is cut after 0 ms, though
    // it was playing.
    EXPECT_EQ(rig.talk->trySound(), "ok, speaking true, cut after 0 ms");
    EXPECT_EQ(rig.record->stops, 1);
    rig.record->failWith = QStringLiteral(u"мікрофон не знайдено");
    // A failure comes back as text and is not thrown, and the sound is stopped here too.
    EXPECT_EQ(rig.talk->trySound(), QStringLiteral(u"мікрофон не знайдено"));
    EXPECT_EQ(rig.record->stops, 2);
}

} // namespace
} // namespace tuvela
