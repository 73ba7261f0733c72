#include "Kernel/TuvelaError.h"
#include "SpeechInput/speaking/CloudVoice.h"
#include "support/ManualClock.h"
#include "support/SseServer.h"
#include "support/Tasks.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace tuvela {
namespace {

const QByteArray wav = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16);

test::SseServer::Reply reply(int status, QByteArray body = {},
                             test::SseServer::End end = test::SseServer::End::finish) {
    test::SseServer::Reply made;
    made.status = status;
    if (!body.isEmpty())
        made.pieces = {body};
    made.end = end;
    return made;
}

QString failure(QCoro::Task<QByteArray>&& task) {
    try {
        test::run(std::move(task));
    } catch (const TuvelaError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

class CloudVoiceTest : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::SseServer server;
    QString base = server.base().toString();
    CloudVoice voice{clock, {base, base + "/{region}"}};
};

TEST_F(CloudVoiceTest, GoogleRequestAndAnswer) {
    server.answer(reply(200, QByteArray(R"({"audioContent":")") + wav.toBase64() + "\"}"));
    const QByteArray got = test::run(voice.sound("Привіт", {VoiceKind::google, "Kore", "uk", "g-key", ""}));
    EXPECT_EQ(got, wav);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/text:synthesize");
    EXPECT_EQ(request.header("x-goog-api-key"), "g-key");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.json()["voice"]["name"], "uk-UA-Chirp3-HD-Kore");
}

TEST_F(CloudVoiceTest, AzureRequestAndAnswer) {
    server.answer(reply(200, wav));
    const QByteArray got =
        test::run(voice.sound("Tom & Jerry", {VoiceKind::azure, "Ostap", "de", "a-key", "WestEurope"}));
    EXPECT_EQ(got, wav);
    const auto& request = server.requests().at(0);
    EXPECT_EQ(request.path, "/westeurope/cognitiveservices/v1");
    EXPECT_EQ(request.header("ocp-apim-subscription-key"), "a-key");
    EXPECT_EQ(request.header("content-type"), "application/ssml+xml");
    EXPECT_EQ(request.header("x-microsoft-outputformat"), "riff-24khz-16bit-mono-pcm");
    EXPECT_EQ(request.header("user-agent"), "Tuvela");
    EXPECT_EQ(request.body, "<speak version='1.0' xml:lang='uk-UA'><voice name='uk-UA-OstapNeural'>Tom &amp; Jerry"
                            "</voice></speak>");
}

TEST_F(CloudVoiceTest, FailuresTheOwnerCanRead) {
    const VoiceChoice google{VoiceKind::google, "Kore", "uk", "k", ""};
    const VoiceChoice azure{VoiceKind::azure, "Polina", "uk", "k", "westeurope"};
    test::SseServer::Reply redirect = reply(302);
    redirect.headers = {{"Location", "http://127.0.0.1:1/x"}};
    const struct {
        test::SseServer::Reply reply;
        VoiceChoice choice;
        QString message;
    } cases[] = {
        {reply(403, R"({"error":{"message":"API key not valid."}})"), google, "Google: API key not valid."},
        {reply(401, "nope"), azure, "Azure: ключ не підходить"},
        {reply(429), azure, "Azure: ліміт вичерпано"},
        {reply(500, "<html>"), google, "Google: помилка 500"},
        {redirect, google, "Google: помилка 302"},
        {reply(200, R"({"other":1})"), google, "Google: у відповіді немає звуку"},
        {reply(200), azure, "Azure: у відповіді немає звуку"},
    };
    for (const auto& c : cases) {
        server.answer(c.reply);
        EXPECT_EQ(failure(voice.sound("x", c.choice)), c.message);
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST_F(CloudVoiceTest, RefusedBeforeAnyRequest) {
    CloudVoice plain{clock, {"http://192.0.2.1", "http://{region}.example.com"}};
    const struct {
        CloudVoice* voice;
        VoiceChoice choice;
        QString message;
    } cases[] = {
        {&voice, {VoiceKind::google, "Kore", "uk", "", ""}, "Google: потрібен ключ"},
        {&voice, {VoiceKind::azure, "Polina", "uk", "", "westeurope"}, "Azure: потрібен ключ"},
        {&voice, {VoiceKind::azure, "Polina", "uk", "k", "west europe"}, "Azure: впиши регіон, наприклад westeurope"},
        {&plain, {VoiceKind::google, "Kore", "uk", "k", ""},
         "Google: ключ надсилається лише захищеним з'єднанням (https)"},
        {&plain, {VoiceKind::azure, "Polina", "uk", "k", "westeurope"},
         "Azure: ключ надсилається лише захищеним з'єднанням (https)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.voice->sound("x", c.choice)), c.message);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudVoiceTest, TransportFailuresInUkrainian) {
    // A port nobody listens on.
    quint16 closed = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = probe.serverPort();
    }
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed);
    CloudVoice lost{clock, {nowhere, nowhere}};
    EXPECT_EQ(failure(lost.sound("x", {VoiceKind::google, "Kore", "uk", "k", ""})), "Google: немає зв'язку з сервісом");

    // A service that never answers is given up after 15 s of the clock.
    server.answer(reply(200, {}, test::SseServer::End::mute));
    std::optional<QString> message;
    const VoiceChoice choice{VoiceKind::google, "Kore", "uk", "k", ""};
    auto ask = [&]() -> QCoro::Task<void> {
        try {
            co_await voice.sound("x", choice);
            message = "(no failure)";
        } catch (const TuvelaError& error) {
            message = error.message();
        }
    };
    auto task = ask();
    ASSERT_TRUE(test::spinUntil([&] { return server.holding(); }));
    clock->advance(14s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(message);
    clock->advance(2s);
    ASSERT_TRUE(test::spinUntil([&] { return message.has_value(); }));
    EXPECT_EQ(*message, "Google: сервіс не відповів за 15 с");
}

} // namespace
} // namespace tuvela

#include "SpeechInput/speaking/VoiceSounds.h"

namespace tuvela {
namespace {

TEST_F(CloudVoiceTest, SoundsGoToTheirVoice) {
    QTemporaryDir home;
    SupertonicModel model;
    model.folder = home.path() + "/Supertonic";
    Supertonic onDevice(model);
    Voice::Sound sound = voiceSounds(std::make_shared<CloudVoice>(clock, VoiceAddresses{base, base}), &onDevice);
    server.answer(reply(200, QByteArray(R"({"audioContent":")") + wav.toBase64() + "\"}"));
    EXPECT_EQ(test::run(sound("x", {VoiceKind::google, "Kore", "uk", "k", ""}, never())), wav);
    // The on-device voice is not installed here: the owner is told so, in Ukrainian.
    EXPECT_TRUE(failure(sound("x", {VoiceKind::supertonic, "F1", "uk", "", ""}, never())).startsWith("Голос Supertonic"));
}

} // namespace
} // namespace tuvela
