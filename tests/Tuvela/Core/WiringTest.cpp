#include "Rig.h"

#include "Tuvela/Core/Pulse.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tuvela::test {
namespace {

using Phase = Conductor::Phase;

// Spins the loop, moving the manual clock on while something sleeps on it, until `done`.
bool pump(Rig& rig, const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents();
        if (!done() && rig.clock->sleepers() > 0)
            rig.clock->advance(std::chrono::milliseconds(10));
    }
    return true;
}

template <typename T>
T await(Rig& rig, QCoro::Task<T> task) {
    std::optional<T> out;
    auto waiting = [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<void> {
        T value = co_await std::move(t);
        o = std::move(value);
    }(std::move(task), out);
    EXPECT_TRUE(pump(rig, [&] { return out.has_value(); }));
    return out.value_or(T());
}

// A command on the body, after a look at the screen (marks are placed on the screenshot).
QString perform(Rig& rig, Command command) {
    (void)await(rig, rig.c().mac().observe(false));
    return await(rig, rig.c().mac().perform(std::move(command)));
}

TEST(ControllerWiring, TheFaceRedrawsOnEveryChangeAndTheBubbleOnlyOnANewAnswer) {
    Rig rig;
    rig.make();
    int redraws = 0;
    QObject::connect(&rig.c().pulse(), &Pulse::changed, [&] { ++redraws; });
    EXPECT_EQ(rig.conductor().message(), "Тувела");

    rig.conductor().setMessage("раз");
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(rig.answers.isEmpty()); // the answer did not change

    rig.conductor().stopWork(QStringLiteral("Зупинився"));
    EXPECT_GE(redraws, 2);
    EXPECT_TRUE(rig.answers.isEmpty());

    // A shown answer is handed to the bubble once, with the board flag.
    rig.brainAnswers = {"board \"План\" \"перше\"\nsay \"Ось\"\ndone \"Готово\""};
    rig.conductor().startListening();
    rig.conductor().submit("покажи план");
    ASSERT_TRUE(pump(rig, [&] { return !rig.conductor().isWorking(); }));
    ASSERT_FALSE(rig.answers.isEmpty());
    QStringList shown;
    for (const auto& [text, stays] : rig.answers)
        shown << text + (stays ? " (stays)" : "");
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(" | ").toStdString();
    EXPECT_TRUE(rig.answers.back().second) << "a board stays open";
}

TEST(ControllerWiring, PulseLevelsInSixSteps) {
    struct Case {
        float level;
        bool hearing;
        float shown;
    } cases[] = {
        {0.005f, true, 0.0f}, {0.01f, true, 0.2f}, {0.04f, true, 0.4f}, {0.05f, true, 0.6f},
        {1.0f / 12, true, 1.0f}, {0.5f, true, 1.0f}, {0.5f, false, 0.0f}, {-1.0f, true, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Pulse::step(c.level, c.hearing), c.shown) << c.level << " " << c.hearing;
    Pulse pulse;
    int changes = 0;
    QObject::connect(&pulse, &Pulse::changed, [&] { ++changes; });
    pulse.hear(0.04f, true);
    pulse.hear(0.041f, true); // the same step: nobody is told
    pulse.hear(0.04f, false);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(pulse.level(), 0.0f);
}

// A typed request on the road of a spoken one: the brain made from the settings and the notebook,
// its tokens booked, the body acting, the answer spoken.
TEST(ControllerWiring, ATypedRequestRunsThroughBrainBodyLedgerAndVoice) {
    Rig rig;
    Settings settings;
    settings.speak = true;
    settings.folders = {"/home/owner/notes"};
    settings.hosts = "box";
    rig.store(settings);
    QDir().mkpath(rig.path("notes"));
    QFile notebook(rig.path("notes/Команди.md"));
    ASSERT_TRUE(notebook.open(QIODevice::WriteOnly));
    notebook.write("## Привітайся\nСкажи привіт.\n");
    notebook.close();
    rig.brainAnswers = {"say \"Привіт\"\nwish \"кращий голос\"\ndone \"Готово\""};
    rig.make();
    rig.conductor().startListening();
    rig.conductor().submit("привітайся зі мною");
    ASSERT_TRUE(pump(rig, [&] { return !rig.conductor().isWorking(); }));
    // The tokens are booked on the main thread in their own turn, which may come after the end.
    rig.settle();

    ASSERT_EQ(rig.orders.size(), 1);
    const BrainOrder& order = rig.orders[0];
    EXPECT_EQ(order.kind, BrainKind::codex);
    EXPECT_EQ(order.model, settings.model());
    EXPECT_EQ(order.host, ""); // codex is "installed" in the rig
    EXPECT_EQ(order.key, "");
    EXPECT_TRUE(order.system.contains("## Привітайся")) << order.system.toStdString();
    EXPECT_TRUE(order.system.contains("/home/owner/notes"));
    EXPECT_TRUE(order.system.contains("box"));

    EXPECT_TRUE(rig.speech->said.contains("Привіт")) << rig.speech->said.join("|").toStdString();
    EXPECT_TRUE(rig.readFile("notes/Побажання.md").contains("кращий голос"));
    const auto used = rig.c().usage().models(1, rig.clock->wall());
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used[0].model, settings.model());
    EXPECT_EQ(used[0].tokens.total(), 17);
    const QStringList lines = rig.logLines();
    EXPECT_TRUE(lines.contains("typed: привітайся зі мною")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QString("tokens: %1, input 10, cached 2, output 5").arg(settings.model())));
    EXPECT_TRUE(lines.contains("wish: кращий голос"));

    // The notebook changed since the brain was made: the conductor sees it is stale.
    ASSERT_TRUE(notebook.open(QIODevice::Append));
    notebook.write("\n## Ще одна\nЩось.\n");
    notebook.close();
    EXPECT_TRUE(rig.conductor().isStale());
}

TEST(ControllerWiring, OnlyAnOpenRouterBrainReadsItsKeyAndTokensOfAGoneBrainAreStillBooked) {
    Rig rig;
    Settings settings;
    settings.brain = BrainKind::openrouter;
    rig.store(settings);
    rig.setKey("openrouter", "sk-or-123456789");
    rig.make();
    auto brain = rig.conductor().makeBrain();
    ASSERT_EQ(rig.orders.size(), 1);
    EXPECT_EQ(rig.orders[0].key, "sk-or-123456789");
    EXPECT_EQ(rig.orders[0].host, "");

    // The brain calls its token handler from another thread after it was replaced and dropped.
    auto sink = brain->onTokens();
    brain.reset();
    rig.brains.clear();
    std::thread([sink] { sink(Tokens(3, 0, 4)); }).join();
    rig.settle();
    EXPECT_EQ(rig.c().usage().models(1, rig.clock->wall()).value(0).tokens.total(), 7);

    rig.change([](Settings& s) { s.brain = BrainKind::claude; });
    rig.installed.insert(BrainKind::claude);
    (void)rig.conductor().makeBrain();
    EXPECT_EQ(rig.orders.last().key, "");
}

// Nothing the controller wires into the body keeps the body alive: it ends with the controller.
TEST(ControllerWiring, TheBodyEndsWithTheController) {
    Rig rig;
    rig.make();
    ASSERT_FALSE(rig.body.expired());
    rig.controller.reset();
    rig.settle();
    EXPECT_TRUE(rig.body.expired());
}

// A request's work can end after the controller: the task still awaiting the brain holds the
// conductor. What that work does then reaches nothing the controller owned or was lent (its voice,
// the log), which may be gone by then.
TEST(ControllerWiring, WorkThatEndsAfterTheControllerReachesNothingOfIt) {
    Rig rig;
    rig.holdBrain = true;
    rig.make();
    rig.conductor().submit("напиши довгий лист");
    ASSERT_TRUE(pump(rig, [&] { return !rig.brains.isEmpty() && rig.brains.last()->gate.has_value(); }));
    const std::weak_ptr<Conductor> conductor = rig.conductor().weak_from_this();
    const std::shared_ptr<TestBrain> brain = rig.brains.last();
    const QStringList before = rig.logLines();
    rig.controller.reset();
    ASSERT_FALSE(conductor.expired()) << "the work holds the conductor";
    brain->release();
    ASSERT_TRUE(pump(rig, [&] { return conductor.expired(); })) << "the work ends";
    rig.settle();
    EXPECT_EQ(rig.logLines(), before);
}

// The log and the recorder were lent: the log goes on after both the controller and the recorder
// have gone (lines logged while the program ends), and then reaches no freed recorder.
TEST(ControllerWiring, TheLogOutlivesTheControllerAndTheRecorder) {
    Rig rig;
    rig.make();
    rig.controller.reset();
    rig.settle();
    rig.records.reset();
    ASSERT_TRUE(spinUntil([&] { return Records::cores() <= rig.coresBefore; }));
    rig.log->add(QStringLiteral("пізній рядок"));
    EXPECT_TRUE(rig.logLines().contains(QStringLiteral("пізній рядок")));
}

TEST(ControllerWiring, TheBodysSlotsReachTheirParts) {
    Rig rig;
    rig.make();
    Mac& mac = rig.c().mac();

    // Marks and the pointer.
    const QString marked = perform(rig, Command::MarkAt{Mark::frame, Target::Box{10, 10, 50, 50}, "тут"});
    EXPECT_TRUE(marked.startsWith("ok")) << marked.toStdString();
    rig.settle();
    ASSERT_EQ(rig.marks->shown.size(), 1);
    EXPECT_EQ(rig.marks->shown[0].text, "тут");
    mac.erase();
    rig.settle();
    EXPECT_EQ(rig.marks->cleared.value(0), std::nullopt);
    test::run(mac.glide(QPointF(5, 6), PointerAct::click()));
    EXPECT_EQ(rig.pointer->moves, QList<QPointF>{QPointF(5, 6)});
    EXPECT_EQ(rig.pointer->acts, QList<PointerAct>{PointerAct::click()});

    // People, chats, notebooks and rules.
    test::run(mac.met("Андрій", "Андрій Коваль", "Telegram"));
    ASSERT_EQ(rig.c().people().met().size(), 1);
    EXPECT_TRUE(QFile::exists(rig.path("home/people.json")));
    EXPECT_EQ(test::run(mac.findChats("звіт")), "no chats found; try other words");
    EXPECT_EQ(mac.chatLink("codex:123"), ""); // only chats a search returned are linked
    EXPECT_EQ(mac.chatPlace("codex:123"), "");
    EXPECT_EQ(test::run(mac.wish("темна тема")), "ok, the wish is written down");
    EXPECT_EQ(test::run(mac.learn("Mousepad", "зберегти: ctrl+s")), "ok, kept for the next time");
    EXPECT_EQ(mac.ways("Mousepad"), QStringList{"зберегти: ctrl+s"});
    EXPECT_EQ(test::run(mac.teach("Привітайся", "Скажи привіт.")), "ok, written down");
    EXPECT_TRUE(rig.readFile("notes/Команди.md").contains("## Привітайся"));
    test::run(mac.remember("говори коротко"));
    EXPECT_EQ(rig.c().settings().rules, "- говори коротко");
    EXPECT_EQ(test::run(mac.forget("коротко")), "ok, dropped: - говори коротко");
    EXPECT_EQ(rig.c().settings().rules, "");
    // One report handler for the body and the conductor: no site answers here.
    EXPECT_TRUE(test::run(mac.report()).startsWith("failed: ")) << test::run(mac.report()).toStdString();
}

// What the agent types into a password field stays out of the log, as the body tells.
TEST(ControllerWiring, TextTypedIntoAPasswordFieldStaysOutOfTheLog) {
    Rig rig;
    rig.stage.program(42, "Mousepad", "login", QRectF(100, 50, 800, 600));
    auto password = rig.stage.field(42, "Password", QRectF(110, 90, 200, 20), "AXTextField");
    password->element->put("AXSubrole", QStringLiteral("AXSecureTextField"));
    rig.stage.focus(password);
    rig.brainAnswers = {"type \"ключ-4812\"\ndone \"Готово\""};
    rig.make();
    rig.conductor().startListening();
    rig.conductor().submit("введи пароль");
    ASSERT_TRUE(pump(rig, [&] { return !rig.conductor().isWorking(); }));
    EXPECT_EQ(password->text, "ключ-4812");
    const QStringList lines = rig.logLines();
    EXPECT_TRUE(lines.contains("typed: введи пароль")) << lines.join("\n").toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("4812")) << line.toStdString();
}

TEST(ControllerWiring, OwnerScrollsClicksExpiryAndOtherProgramsEraseMarks) {
    Rig rig;
    rig.make();
    Mac& mac = rig.c().mac();
    auto mark = [&] {
        perform(rig, Command::MarkAt{Mark::circle, Target::Box{10, 10, 50, 50}, ""});
        rig.settle();
    };
    mark();
    ASSERT_TRUE(mac.hasMarks());
    rig.stage.desktop->owner(OwnerEvent{OwnerEventKind::scroll, false, std::nullopt, 0, 0, 5});
    ASSERT_TRUE(spinUntil([&] { return !mac.hasMarks(); }));

    mark();
    rig.front(QCoreApplication::applicationPid()); // this program itself: nothing is erased
    EXPECT_TRUE(mac.hasMarks());
    rig.clock->advance(std::chrono::seconds(2));
    rig.front(4242);
    EXPECT_FALSE(mac.hasMarks());

    mark();
    rig.marks->onExpire();
    EXPECT_FALSE(mac.hasMarks());

    mark();
    rig.clock->advance(std::chrono::seconds(1));
    rig.stage.desktop->owner(OwnerEvent{OwnerEventKind::leftUp, false, QPointF(3, 3), 0, 0, 0});
    ASSERT_TRUE(spinUntil([&] { return !mac.hasMarks(); }));
}

TEST(ControllerWiring, TheVoiceChoiceFollowsTheSettings) {
    struct Case {
        VoiceKind kind;
        bool voiceHere;
        VoiceKind chosen;
        QString key;
    } cases[] = {
        {VoiceKind::system, false, VoiceKind::system, ""},
        {VoiceKind::supertonic, false, VoiceKind::system, ""},
        {VoiceKind::supertonic, true, VoiceKind::supertonic, ""},
        {VoiceKind::google, false, VoiceKind::google, "g-key"},
        {VoiceKind::azure, false, VoiceKind::azure, "a-key"},
    };
    for (const Case& c : cases) {
        Rig rig;
        Settings settings;
        settings.voiceKind = c.kind;
        settings.language = "ru";
        settings.azureRegion = "northeurope";
        rig.store(settings);
        rig.voiceHere = c.voiceHere;
        rig.setKey("voice-google", "g-key");
        rig.setKey("voice-azure", "a-key");
        rig.make();
        const VoiceChoice choice = rig.c().voiceChoice();
        EXPECT_EQ(choice.kind, c.chosen) << VoiceKinds::rawValue(c.kind).toStdString();
        EXPECT_EQ(choice.name, settings.voiceName(c.chosen));
        EXPECT_EQ(choice.key, c.key);
        EXPECT_EQ(choice.language, "ru");
        EXPECT_EQ(choice.region, "northeurope");
    }
}

TEST(ControllerWiring, SpeakingMakesTheListenerDeafAndSpeakingOffSaysNothing) {
    Rig rig;
    rig.make();
    rig.c().conductor().speak("нічого"); // speaking is off by default
    rig.settle();
    EXPECT_TRUE(rig.speech->said.isEmpty());

    rig.change([](Settings& s) { s.speak = true; });
    rig.c().conductor().speak("Привіт");
    ASSERT_TRUE(spinUntil([&] { return !rig.speech->said.isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] { return rig.c().voice().isSpeaking(); }));
    EXPECT_TRUE(rig.c().voice().isSpeaking());
    rig.speech->finish();
    ASSERT_TRUE(pump(rig, [&] { return !rig.c().voice().isSpeaking(); }));
    const QStringList lines = rig.logLines();
    EXPECT_TRUE(lines.contains("speaks") && lines.contains("has spoken")) << lines.join("\n").toStdString();
}

} // namespace
} // namespace tuvela::test
