#include "Kernel/TuvelaError.h"
#include "SpeechInput/speaking/VoiceKind.h"
#include "SpeechInput/speaking/VoiceService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tuvela {
namespace {

QString repeat(const QString& word, int times) {
    QStringList words;
    for (int i = 0; i < times; ++i)
        words.append(word);
    return words.join(QLatin1Char(' '));
}

TEST(VoiceKinds, TitlesServicesAndLocales) {
    EXPECT_EQ(VoiceKinds::title(VoiceKind::system), "Голос системи");
    EXPECT_EQ(VoiceKinds::service(VoiceKind::google), VoiceService::google);
    EXPECT_EQ(VoiceKinds::service(VoiceKind::supertonic), std::nullopt);
    EXPECT_EQ(VoiceServices::title(VoiceService::azure), "Azure");
    EXPECT_EQ(VoiceServices::from("Azure"), std::nullopt);
    for (const auto& [code, locale] : {std::pair{"uk", "uk-UA"}, {"ru", "ru-RU"}, {"en", "en-US"}, {"", "uk-UA"},
                                       {"de", "uk-UA"}, {"EN", "uk-UA"}})
        EXPECT_EQ(VoiceKinds::locale(code), locale) << code;
    EXPECT_NE((VoiceChoice{VoiceKind::google, "Kore", "uk", "a", ""}),
              (VoiceChoice{VoiceKind::google, "Kore", "uk", "b", ""}));
}

TEST(VoiceKinds, PiecesOfTexts) {
    // 60 characters that end with a sentence end.
    const QString sixty = QString(59, QLatin1Char('a')) + QLatin1Char('.');
    const QString longRun(300, QLatin1Char('x'));
    const QString words250 = repeat("abcd", 50); // 249 characters
    const struct {
        const char* name;
        QString text;
        QStringList pieces;
    } cases[] = {
        {"short sentences make one piece", "Так. Добре! Зроблю? Готово…", {"Так. Добре! Зроблю? Готово…"}},
        {"a sentence end at exactly 60 closes at the next space", sixty + " Далі.", {sixty, "Далі."}},
        {"sentences grouped past 60",
         "Перше речення. Друге речення. Третє речення. Четверте речення. П'яте.",
         {"Перше речення. Друге речення. Третє речення. Четверте речення.", "П'яте."}},
        {"no sentence ends: cut at the first space after 220", words250,
         {repeat("abcd", 45), repeat("abcd", 5)}},
        {"a run without spaces stays whole", longRun, {longRun}},
        {"a line feed cuts", "перше\nдруге", {"перше", "друге"}},
        {"a carriage return with a line feed is one character", "перше\r\nдруге", {"перше\r\nдруге"}},
        {"punctuation only is no piece", ". - ... -- .", {}},
        {"empty", "", {}},
        {"numbers are speakable", "…\n42\n!", {"42"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceKinds::pieces(c.text, 220), c.pieces) << c.name;
    // A letter with a combining accent counts as one character: 59 of them and a dot are 60.
    const QString accented = QStringLiteral("e\u0301").repeated(59) + QStringLiteral(". x");
    EXPECT_EQ(VoiceKinds::pieces(accented, 220).size(), 2);
    EXPECT_EQ(VoiceKinds::pieces(QStringLiteral("e\u0301").repeated(61) + QStringLiteral(". x"), 220).size(), 2);
}

TEST(VoiceServices, GoogleRequest) {
    const VoiceRequest request =
        VoiceServices::request(VoiceService::google, " Привіт ", "Kore", "uk", "KEY", "", {"http://127.0.0.1:9"});
    EXPECT_EQ(request.url.toString(), "http://127.0.0.1:9/v1/text:synthesize");
    EXPECT_EQ(QString::fromUtf8(request.body),
              R"({"audioConfig":{"audioEncoding":"LINEAR16"},"input":{"text":" Привіт "},)"
              R"("voice":{"languageCode":"uk-UA","name":"uk-UA-Chirp3-HD-Kore"}})");
    EXPECT_EQ(request.headers, (QList<std::pair<QByteArray, QByteArray>>{{"X-Goog-Api-Key", "KEY"},
                                                                          {"Content-Type", "application/json"}}));
    EXPECT_EQ(request.timeout, std::chrono::seconds(15));
    const auto english = nlohmann::json::parse(
        VoiceServices::request(VoiceService::google, "Hi", "Puck", "en", "K", "").body.toStdString());
    EXPECT_EQ(english["voice"]["name"], "en-US-Chirp3-HD-Puck");
}

TEST(VoiceServices, AzureRequest) {
    const VoiceRequest request =
        VoiceServices::request(VoiceService::azure, "Tom & Jerry <3 'so' \"on\"", "Polina", "uk", "KEY", "WestEurope");
    EXPECT_EQ(request.url.toString(), "https://westeurope.tts.speech.microsoft.com/cognitiveservices/v1");
    EXPECT_EQ(QString::fromUtf8(request.body),
              "<speak version='1.0' xml:lang='uk-UA'><voice name='uk-UA-PolinaNeural'>"
              "Tom &amp; Jerry &lt;3 'so' \"on\"</voice></speak>");
    EXPECT_EQ(request.headers.size(), 4);
    EXPECT_EQ(request.headers[2], (std::pair<QByteArray, QByteArray>{"X-Microsoft-OutputFormat",
                                                                    "riff-24khz-16bit-mono-pcm"}));
    EXPECT_TRUE(VoiceServices::request(VoiceService::azure, "x", "Ava", "en", "K", "eastus2").body.contains(
        "xml:lang='en-US'><voice name='en-US-AvaNeural'>"));
    // A name from the settings that is no voice of the lists never reaches the SSML.
    EXPECT_TRUE(VoiceServices::request(VoiceService::azure, "x", "x'/><evil a='", "ru", "K", "eastus")
                    .body.contains("<voice name='ru-RU-SvetlanaNeural'>"));
    for (const char* region : {"west europe", "west-europe", "", "вест"}) {
        try {
            VoiceServices::request(VoiceService::azure, "x", "Polina", "uk", "K", region);
            ADD_FAILURE() << region;
        } catch (const TuvelaError& error) {
            EXPECT_EQ(error.message(), "Azure: впиши регіон, наприклад westeurope");
        }
    }
}

TEST(VoiceServices, Answers) {
    const QByteArray wav = "RIFF\x24\0\0\0WAVE";
    const QByteArray google = QByteArray(R"({"audioContent":")") + wav.toBase64() + "\"}";
    const QByteArray notWav = QByteArray(R"({"audioContent":")") + QByteArray("ID3xxxx").toBase64() + "\"}";
    const QString long300(300, QLatin1Char('m'));
    const QByteArray withMessage =
        QByteArray::fromStdString(nlohmann::json{{"error", {{"message", "API key not valid"}}}}.dump());
    const struct {
        VoiceService service;
        int status;
        QByteArray body;
        QString failure; // empty: the audio is `wav`
    } cases[] = {
        {VoiceService::google, 200, google, ""},
        {VoiceService::azure, 200, wav, ""},
        {VoiceService::google, 200, notWav, "Google: у відповіді немає звуку"},
        {VoiceService::google, 200, R"({"audioContent":"*not base64*"})", "Google: у відповіді немає звуку"},
        {VoiceService::google, 200, R"({"audioContent":5})", "Google: у відповіді немає звуку"},
        {VoiceService::azure, 200, "", "Azure: у відповіді немає звуку"},
        {VoiceService::google, 403, withMessage, "Google: API key not valid"},
        {VoiceService::azure, 401, "", "Azure: ключ не підходить"},
        {VoiceService::google, 403, R"({"error":"no"})", "Google: ключ не підходить"},
        {VoiceService::azure, 429, "Too many", "Azure: ліміт вичерпано"},
        {VoiceService::google, 500, "<html>", "Google: помилка 500"},
        {VoiceService::azure, 0, "", "Azure: помилка 0"},
        {VoiceService::google, 400,
         QByteArray::fromStdString(nlohmann::json{{"error", {{"message", long300.toStdString()}}}}.dump()),
         "Google: " + QString(160, QLatin1Char('m'))},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(VoiceServices::sound(c.service, c.body, c.status), wav) << c.status;
            EXPECT_TRUE(c.failure.isEmpty()) << c.body.toStdString();
        } catch (const TuvelaError& error) {
            EXPECT_EQ(error.message(), c.failure) << c.status << " " << c.body.toStdString();
        }
    }
}

} // namespace
} // namespace tuvela
