#include "Tuvela/SelfTest/LiveScenario.h"

#include "Kernel/Job.h"
#include "Kernel/TuvelaError.h"
#include "Live/FakeGemini.h"
#include "Live/LiveTalk.h"
#include "Live/ServerSound.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/SelfTest/OwnStore.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QDir>
#include <QUrl>

namespace tuvela {

namespace {

using namespace std::chrono_literals;

const QString wrongKey = QStringLiteral("this is not a key");

QString listed(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool anyHolds(const QStringList& messages, const std::function<bool(const QString&)>& holds) {
    return std::any_of(messages.begin(), messages.end(), holds);
}

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TuvelaError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Half one: the stand-in of the service refuses the key as the service does.
QCoro::Task<void> wrongKeyNamed(SelfTest& test, LiveService service) {
    const QString name = LiveServices::title(service) + QStringLiteral(": a wrong key is named");
    FakeGemini standIn;
    const auto [answer, closing] = refusal(service);
    standIn.answers.clear();
    if (!answer.isEmpty())
        standIn.answers.push_back({QString(), answer});
    if (!standIn.start()) {
        test.check(false, name, QStringLiteral("the stand-in does not start"));
        co_return;
    }
    std::shared_ptr<LiveTalk> talk =
        LiveTalk::make(LiveServices::wire(service, QUrl(standIn.address())), wrongKey,
                       LiveServices::women(service).value(0), [](const QStringList&) { return QString(); },
                       std::make_unique<ServerSound>(test.clock), test.clock);
    auto started = Job<>::start([talk](Cancel) -> QCoro::Task<void> { co_await talk->start(false); });
    if (!closing.isEmpty()) {
        co_await test.until([&standIn] { return !standIn.messages().isEmpty(); }, 20s);
        standIn.close(QWebSocketProtocol::CloseCodeWrongDatatype, closing);
    }
    QString detail = QStringLiteral("connected");
    bool named = false;
    try {
        co_await started->wait();
    } catch (...) {
        detail = errorText(std::current_exception());
        named = detail == QStringLiteral("Ключ не підійшов");
    }
    talk->stop();
    standIn.cancel();
    test.check(named, name, detail);
}

} // namespace

std::pair<QString, QString> refusal(LiveService service) {
    switch (service) {
    case LiveService::gemini:
        // Its setup with a wrong key is met by a close with code 1007 and this reason.
        return {QString(), QStringLiteral("API key not valid. Please pass a valid API key.")};
    case LiveService::openai:
        return {QStringLiteral(R"({"type":"error","event_id":"event_1","error":{"type":"invalid_request_error",)"
                               R"("code":"invalid_api_key","message":"Incorrect API key provided: this is not a key. )"
                               R"(You can find your API key at https://platform.openai.com/account/api-keys.","param":null}})"),
                QString()};
    }
    return {};
}

QCoro::Task<void> live(SelfTest& test) {
    for (LiveService service : {LiveService::gemini, LiveService::openai})
        co_await wrongKeyNamed(test, service);

    FakeGemini fake;
    const std::optional<quint16> port = fake.start();
    if (!port) {
        test.check(false, QStringLiteral("the played service starts"), QString());
        co_return;
    }
    const QString home = test.home;
    ControllerParts parts = ownParts();
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/live").arg(*port));
    std::shared_ptr<Clock> clock = test.clock;
    parts.live = [url, clock](LiveService service, QString key, QString voice, LiveTalk::System system) {
        return LiveTalk::make(LiveServices::wire(service, url), std::move(key), std::move(voice), std::move(system),
                              std::make_unique<ServerSound>(clock), clock);
    };
    // The key of the played talk, under the self-test's own service name; the fake never reads it.
    // Saved before the controller starts, which reads it at once when turned on.
    const QString unsaved = co_await parts.keychain->set(QStringLiteral("gemini"), QStringLiteral("x"));
    if (!unsaved.isEmpty())
        test.say(QStringLiteral("live: the played key is not kept: ") + unsaved);
    Controller controller(home, parts);
    const Settings kept = controller.settings();
    Settings playing = kept;
    playing.talk = Talk::gemini;
    playing.liveVoices.insert(QStringLiteral("gemini"), QStringLiteral("Kore"));
    controller.setSettings(playing);

    auto shown = std::make_shared<QStringList>();
    auto opened = std::make_shared<QStringList>();
    controller.onAnswer = [shown](const QString& text, bool) { shown->append(text); };
    Conductor& conductor = controller.conductor();
    conductor.apps = [] { return QStringList{QStringLiteral("Telegram")}; };
    conductor.openApp = [opened](QString name) -> Conductor::Line {
        opened->append(name);
        co_return QStringLiteral("ok");
    };

    controller.turnOn();
    if (!co_await test.until([&] { return controller.talk() && fake.connections() > 0 &&
                                          conductor.phase() == Conductor::Phase::listening; },
                             20s)) {
        test.check(false, QStringLiteral("the live conversation starts"),
                   QStringLiteral("the conversation was not listening within 20 s (%1, \"%2\"); the messages: ")
                           .arg(int(conductor.phase()))
                           .arg(conductor.message()) +
                       fake.messages().join(QStringLiteral("; ")).left(300));
    } else {
        fake.send(QStringLiteral(R"({"voiceActivity":{"type":"ACTIVITY_START"}})"));
        co_await clock->sleep(1500ms);
        if (!controller.talk()->look) {
            test.skip(QStringLiteral("live screen"), QStringLiteral("the controller gives the live talk no screen pictures on this build"));
        } else {
            QStringList cut;
            for (const QString& m : fake.messages())
                cut << m.left(80);
            test.check(anyHolds(fake.messages(),
                                [](const QString& m) {
                                    return m.contains(QLatin1String("image\\/jpeg")) || m.contains(QLatin1String("image/jpeg"));
                                }),
                       QStringLiteral("the screen is sent when the owner speaks"), cut.join(QStringLiteral("; ")));
        }

        fake.send(QStringLiteral(R"({"voiceActivity":{"type":"ACTIVITY_END"}})"));
        fake.send(QStringLiteral(
            R"({"toolCall":{"functionCalls":[{"id":"7","name":"do","args":{"request":"Відкрий Телеграм"}}]}})"));
        co_await clock->sleep(1000ms);
        test.check(*opened == QStringList{QStringLiteral("Telegram")}, QStringLiteral("a call of the live model is done"),
                   listed(*opened));
        test.check(anyHolds(fake.messages(),
                            [](const QString& m) {
                                return m.contains(QLatin1String("toolResponse")) &&
                                       m.contains(QStringLiteral("Відкрив Telegram"));
                            }),
                   QStringLiteral("and its result goes back"), QString());

        fake.send(QStringLiteral(R"({"serverContent":{"outputTranscription":{"text":"Відкрив, "}}})"));
        fake.send(QStringLiteral(R"({"serverContent":{"outputTranscription":{"text":"що далі?"},"turnComplete":true}})"));
        co_await clock->sleep(400ms);
        test.check(!shown->isEmpty() && shown->last() == QStringLiteral("Відкрив, що далі?"),
                   QStringLiteral("the answer is written while it is spoken"), listed(*shown));

        fake.send(QStringLiteral(R"({"sessionResumptionUpdate":{"newHandle":"h9","resumable":true}})"));
        co_await clock->sleep(300ms);
        fake.drop();
        co_await clock->sleep(3000ms);
        test.check(anyHolds(fake.messages(), [](const QString& m) { return m.contains(QLatin1String("\"handle\":\"h9\"")); }) &&
                       conductor.phase() != Conductor::Phase::off,
                   QStringLiteral("a broken connection goes on from there"), QString());
    }
    controller.turnOff();
    fake.cancel();
    controller.setSettings(kept);
    co_await parts.keychain->set(QStringLiteral("gemini"), QString());

    std::shared_ptr<LiveTalk> untried =
        LiveTalk::make(LiveServices::wire(LiveService::gemini, url), QStringLiteral("x"), QStringLiteral("Kore"),
                       [](const QStringList&) { return QString(); }, std::make_unique<ServerSound>(clock), clock);
    test.say(QStringLiteral("live sound: ") + untried->trySound());
}

} // namespace tuvela
