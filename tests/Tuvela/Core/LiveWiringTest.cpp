// The live talk joined to the controller, against the local stand-in service in both dialects:
// the tool calls, the pictures, the transcripts in the bubble, the tokens, early hearing and the
// failed start.

#include "Live/LiveTalk.h"
#include "MacKit/Eyes.h"
#include "Rig.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tuvela::test {
namespace {

using namespace std::chrono_literals;
using Phase = Conductor::Phase;

class LiveWiring : public ::testing::TestWithParam<LiveService> {
protected:
    bool gemini() const { return GetParam() == LiveService::gemini; }

    // A live talk up to "Слухаю".
    void talk(Rig& rig) {
        Settings settings;
        settings.talk = gemini() ? Talk::gemini : Talk::openai;
        rig.store(settings);
        rig.setKey(gemini() ? "gemini" : "openai", "live-key-7");
        rig.make();
        rig.listen();
        ASSERT_TRUE(rig.c().isTalking());
    }

    // The service calls one tool; its id.
    QString post(Rig& rig, const QString& name, const QString& arguments) {
        const QString id = QStringLiteral("c%1").arg(++calls_);
        if (gemini())
            rig.live->send(QStringLiteral(R"({"toolCall":{"functionCalls":[{"id":"%1","name":"%2","args":%3}]}})")
                               .arg(id, name, arguments));
        else {
            rig.live->send(QStringLiteral(R"({"type":"response.created"})"));
            QString escaped = arguments;
            escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            rig.live->send(QStringLiteral(R"({"type":"response.done","response":{"status":"completed","output":[)"
                                          R"({"type":"function_call","call_id":"%1","name":"%2","arguments":"%3"}]}})")
                               .arg(id, name, escaped));
        }
        return id;
    }

    // The service calls one tool and the answer that went back.
    QString call(Rig& rig, const QString& name, const QString& arguments) {
        const QString id = post(rig, name, arguments);
        const QString needle = gemini() ? QStringLiteral("\"id\":\"%1\"").arg(id)
                                        : QStringLiteral("\"call_id\":\"%1\"").arg(id);
        QString reply;
        const bool answered = spinUntil([&] {
            for (const QString& message : rig.live->messages())
                if (message.contains(needle) && message.contains(gemini() ? "toolResponse" : "function_call_output")) {
                    reply = message;
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(answered) << name.toStdString();
        const nlohmann::json json = nlohmann::json::parse(reply.toStdString(), nullptr, false);
        if (gemini())
            return QString::fromStdString(json["toolResponse"]["functionResponses"][0]["response"]["result"].get<std::string>());
        return QString::fromStdString(json["item"]["output"].get<std::string>());
    }

    void speechStarts(Rig& rig) {
        rig.live->send(gemini() ? QStringLiteral(R"({"voiceActivity":{"type":"ACTIVITY_START"}})")
                                : QStringLiteral(R"({"type":"input_audio_buffer.speech_started"})"));
    }
    void saying(Rig& rig, const QString& text) {
        if (gemini())
            rig.live->send(QStringLiteral(R"({"serverContent":{"outputTranscription":{"text":"%1"},"turnComplete":true}})")
                               .arg(text));
        else {
            rig.live->send(QStringLiteral(R"({"type":"response.created"})"));
            rig.live->send(QStringLiteral(R"({"type":"response.output_audio_transcript.delta","delta":"%1"})").arg(text));
            rig.live->send(QStringLiteral(R"({"type":"response.done","response":{"status":"completed"}})"));
        }
    }

    int calls_ = 0;
};

TEST_P(LiveWiring, EachToolCallIsAnsweredByTheControllerOrHandedToTheAgent) {
    Rig rig;
    rig.brainAnswers = {QStringLiteral("done \"Відкрив календар\""), QStringLiteral("done \"Записав\""),
                        QStringLiteral("done \"Готово\""), QStringLiteral("done \"Зроблено\"")};
    talk(rig);
    auto handedOver = [&](const QString& request) {
        for (const auto& brain : rig.brains)
            for (const QString& text : brain->texts)
                if (text.contains(request))
                    return true;
        return false;
    };
    struct Case {
        const char* name;
        const char* arguments;
        const char* answer;          // the answer begins so
        std::function<bool()> done;  // what the call did
    };
    const Case cases[] = {
        {"remember", R"({"rule":"звертайся на ти"})", "ok, kept; it holds from now on",
         [&] { return rig.c().settings().rules.contains(u"звертайся на ти"); }},
        {"forget", R"({"rule":"звертайся на ти"})", "ok",
         [&] { return !rig.c().settings().rules.contains(u"звертайся на ти"); }},
        {"wish", R"({"text":"хочу темну тему"})", "ok, the wish is written down",
         [&] { return rig.readFile("notes/Побажання.md").contains(u"хочу темну тему"); }},
        {"stop", R"({})", "nothing to do or say: stopped", [&] { return rig.conductor().message() == u"Зупинився"; }},
        {"report", R"({})", "failed: ", [] { return true; }},
        {"do", R"({"request":"відкрий календар"})", "", [&] { return handedOver(QStringLiteral("відкрий календар")); }},
        // An empty rule or text is no rule and no wish: the request goes to the agent.
        {"remember", R"({"rule":"","request":"запиши нотатку"})", "", [&] { return handedOver(QStringLiteral("запиши нотатку")); }},
        {"wish", R"({"request":"покажи погоду"})", "", [&] { return handedOver(QStringLiteral("покажи погоду")); }},
        // Any other name is a request for the agent too.
        {"open_app", R"({"request":"знайди файл звіту"})", "", [&] { return handedOver(QStringLiteral("знайди файл звіту")); }},
    };
    for (const Case& c : cases) {
        const QString answer = call(rig, c.name, QString::fromUtf8(c.arguments));
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(c.answer))) << c.name << ": " << answer.toStdString();
        EXPECT_TRUE(spinUntil(c.done)) << c.name << " " << c.arguments;
    }
    EXPECT_TRUE(rig.c().isTalking());

    // Rest ends the talk and says how to call again.
    post(rig, "rest", "{}");
    EXPECT_TRUE(spinUntil([&] { return rig.phase() == Phase::off; }));
    EXPECT_FALSE(rig.c().isTalking());
    EXPECT_TRUE(rig.answers.last().first.startsWith(QStringLiteral("Відпочиваю"))) << rig.answers.last().first.toStdString();
}

TEST_P(LiveWiring, ToolsThatNeedTheControllerFailOnceItIsGone) {
    Rig rig;
    talk(rig);
    const auto onCall = rig.c().talk()->onCall;
    rig.controller.reset();
    const std::pair<const char*, const char*> cases[] = {
        {"remember", "failed: switched off"}, {"rest", "failed: switched off"}, {"report", "failed"}, {"forget", ""}};
    for (const auto& [name, answer] : cases)
        EXPECT_EQ(run(onCall(QString::fromLatin1(name), {{"rule", "звертайся на ти"}})), answer) << name;
    // The wishes notebook needs no controller.
    EXPECT_EQ(run(onCall("wish", {{"text", "хочу темну тему"}})), "ok, the wish is written down");
}

TEST_P(LiveWiring, APictureOfThePointersScreenGoesOnlyWhenItChangedAndAgainOnANewConnection) {
    Rig rig;
    QImage screen(1024, 768, QImage::Format_RGB32);
    screen.fill(Qt::white);
    rig.stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 1366, 768)}, DisplayInfo{2, QRectF(1366, 0, 1024, 768)}});
    rig.stage.desktop->setScreen(2, screen);
    rig.stage.desktop->setPointer(QPointF(1500, 300));
    talk(rig);

    // The owner starts speaking: the picture reaches the service.
    speechStarts(rig);
    ASSERT_TRUE(spinUntil([&] { return !rig.live->messages().filter("image/jpeg").isEmpty(); }));
    EXPECT_EQ(rig.stage.desktop->grabSizes().last(), Eyes::pictureSize(QSizeF(1024, 768), Eyes::scaleFor(QSizeF(1024, 768))));

    const auto look = rig.c().talk()->look;
    EXPECT_FALSE(run(look())) << "nothing changed since";
    screen.fill(Qt::black);
    rig.stage.desktop->setScreen(2, screen);
    EXPECT_TRUE(run(look()));
    EXPECT_FALSE(run(look()));

    // A lost connection is no new talk: the same talk comes back, and its first look sends.
    const LiveTalk* before = rig.c().talk();
    rig.live->drop();
    ASSERT_TRUE(spinUntil([&] {
        rig.clock->advance(700ms);
        return rig.live->connections() >= 2 && rig.c().talk()->isReady();
    }));
    EXPECT_EQ(rig.c().talk(), before);
    EXPECT_NE(rig.phase(), Phase::off);
    EXPECT_TRUE(run(look()));
}

TEST_P(LiveWiring, TheModelsWordsShowInTheBubbleUnlessALongAnswerIsThere) {
    Rig rig;
    rig.brainAnswers = {QStringLiteral("done \"%1\"").arg(QString(300, QChar(u'а')))};
    talk(rig);
    saying(rig, "Відкриваю");
    ASSERT_TRUE(spinUntil([&] { return !rig.answers.isEmpty() && rig.answers.last().first == u"Відкриваю"; }));

    (void)call(rig, "do", R"({"request":"розкажи довго"})");
    ASSERT_TRUE(spinUntil([&] { return rig.conductor().answer().size() > 240; }));
    const int shown = rig.answers.size();
    saying(rig, "Ось і все");
    ASSERT_TRUE(spinUntil([&] { return rig.logLines().contains(QStringLiteral("said: Ось і все")); }));
    for (int i = shown; i < rig.answers.size(); ++i)
        EXPECT_NE(rig.answers[i].first, QStringLiteral("Ось і все"));
}

TEST_P(LiveWiring, TokensAreBookedUnderTheTalkThatSpentThem) {
    Rig rig;
    talk(rig);
    const QString label = gemini() ? QStringLiteral("Gemini Live") : QStringLiteral("ChatGPT Live");
    if (gemini())
        rig.live->send(QStringLiteral(R"({"usageMetadata":{"promptTokenCount":10,"responseTokenCount":4}})"));
    else
        rig.live->send(QStringLiteral(R"({"type":"response.done","response":{"status":"completed","usage":{"input_tokens":10,"output_tokens":4}}})"));
    auto booked = [&](const QString& model) {
        for (const Usage::Sum& sum : rig.c().usage().models(1, rig.clock->wall()))
            if (sum.model == model)
                return sum.tokens;
        return Tokens();
    };
    ASSERT_TRUE(spinUntil([&] { return booked(label) == Tokens(10, 0, 4); }));

    // Tokens the talk reports after the owner switched to listening on this computer are still its own.
    const auto onTokens = rig.c().talk()->onTokens;
    rig.change([](Settings& s) { s.talk = Talk::mac; });
    onTokens(Tokens(5, 0, 1));
    EXPECT_EQ(booked(label), Tokens(15, 0, 5));
}

INSTANTIATE_TEST_SUITE_P(Both, LiveWiring, ::testing::Values(LiveService::gemini, LiveService::openai),
                         [](const auto& info) { return LiveServices::rawValue(info.param).toStdString(); });

TEST(LiveWiringEarly, TheOwnersWordsAreHeardHereWhileTheModelIsHere) {
    Rig rig;
    rig.brainAnswers = {QStringLiteral("wait 60000")};
    Settings settings;
    settings.talk = Talk::gemini;
    rig.store(settings);
    rig.setKey("gemini", "live-key-7");
    rig.make();
    rig.listen();
    ASSERT_TRUE(spinUntil([&] { return rig.detector->opened() == 1; }));
    EXPECT_EQ(rig.detector->lastProbability, Probability::wanted) << "the phrase so far is overheard";
    ASSERT_EQ(rig.recognizers.size(), 1);
    EXPECT_EQ(rig.recognizers[0]->kind, RecognizerKind::parakeet);
    EXPECT_EQ(rig.microphone->opens, 0) << "the live talk's microphone feeds the listener";
    EXPECT_FALSE(rig.conductor().recognise);

    // A long task; the owner says "стоп" and is heard here before the model hears it.
    rig.conductor().submit(QStringLiteral("зроби щось довге"));
    ASSERT_TRUE(spinUntil([&] { return rig.conductor().isWorking(); }));
    rig.recognizers[0]->heard = QStringLiteral("стоп");
    rig.detector->script({{VoiceEvent::speechStart, 1}});
    // The detector is made before the listener runs: until it runs, what the microphone gives
    // reaches nobody, so the owner goes on speaking until heard.
    ASSERT_TRUE(spinUntil([&] {
        rig.liveSound->samplesHandler()(std::vector<float>(4096 * 4, 0.1f));
        return !rig.conductor().isWorking();
    }));
    EXPECT_EQ(rig.conductor().message(), u"Зупинився");
    EXPECT_GE(rig.recognizers[0]->texts, 1);
}

TEST(LiveWiringEarly, WithoutTheModelOrWhenItCannotPrepareTheTalkGoesOnUnheardHere) {
    struct Case {
        const char* name;
        bool modelHere;
        std::optional<QString> prepareFails;
        bool logged;
    };
    const Case cases[] = {{"no model", false, std::nullopt, false},
                          {"cannot prepare", true, QStringLiteral("модель пошкоджена"), true}};
    for (const Case& c : cases) {
        Rig rig;
        rig.modelHere = c.modelHere;
        rig.prepareFails = c.prepareFails;
        Settings settings;
        settings.talk = Talk::gemini;
        rig.store(settings);
        rig.setKey("gemini", "live-key-7");
        rig.make();
        rig.listen();
        EXPECT_TRUE(rig.c().isTalking()) << c.name;
        if (c.logged)
            EXPECT_TRUE(spinUntil([&] {
                return !rig.logLines().filter(QStringLiteral("early hearing is off: модель пошкоджена")).isEmpty();
            })) << c.name;
        else
            EXPECT_TRUE(rig.recognizers.isEmpty()) << c.name;
        EXPECT_EQ(rig.detector->opened(), 0) << c.name;
    }
}

TEST(LiveWiringStart, AFailedStartEndsItsTalkAndTellsWhy) {
    struct Case {
        const char* name;
        bool ready;                          // the service answers the opening
        std::optional<QString> soundFails;   // the microphone cannot open
        const char* told;
    };
    const Case cases[] = {{"never ready", false, std::nullopt, "Немає зв'язку з живим голосом"},
                          {"no microphone", true, QStringLiteral("Мікрофон зайнятий"), "Мікрофон зайнятий"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.live = std::make_unique<FakeGemini>();
        ASSERT_TRUE(rig.live->start());
        if (!c.ready)
            rig.live->answers = {};
        rig.sound->failWith = c.soundFails;
        Settings settings;
        settings.talk = Talk::gemini;
        rig.store(settings);
        rig.setKey("gemini", "live-key-7");
        rig.make();
        rig.c().turnOn();
        if (!c.ready) {
            ASSERT_TRUE(spinUntil([&] { return rig.live->connections() == 1 && rig.sound->running; })) << c.name;
            rig.clock->advance(15s);
        }
        ASSERT_TRUE(spinUntil([&] { return rig.phase() == Phase::off; })) << c.name;
        EXPECT_FALSE(rig.c().isTalking()) << c.name;
        // Whatever the start had opened is closed again.
        EXPECT_GE(rig.sound->stops, 1) << c.name;
        EXPECT_FALSE(rig.sound->running) << c.name;
        ASSERT_FALSE(rig.answers.isEmpty()) << c.name;
        EXPECT_EQ(rig.answers.last().first, QString::fromUtf8(c.told)) << c.name;
        EXPECT_EQ(rig.conductor().message(), QString::fromUtf8(c.told)) << c.name;
        EXPECT_EQ(rig.logLines().filter("live start failed: ").size(), 1) << c.name;
    }
}

TEST(LiveWiringStart, TurnedOffWhileConnectingTheTalkEndsSilently) {
    Rig rig;
    rig.live = std::make_unique<FakeGemini>();
    ASSERT_TRUE(rig.live->start());
    rig.live->answers = {};
    Settings settings;
    settings.talk = Talk::gemini;
    rig.store(settings);
    rig.setKey("gemini", "live-key-7");
    rig.make();
    rig.c().turnOn();
    ASSERT_TRUE(spinUntil([&] { return rig.live->connections() == 1; }));
    rig.c().turnOff();
    EXPECT_FALSE(rig.sound->running);
    rig.settle();
    EXPECT_TRUE(rig.answers.isEmpty());
    EXPECT_TRUE(rig.logLines().filter("live start failed").isEmpty());
}

} // namespace
} // namespace tuvela::test
