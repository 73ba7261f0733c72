#include "SpeechInput/speaking/VoiceService.h"

#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"

#include <nlohmann/json.hpp>

namespace tuvela::VoiceServices {

namespace {

QString xmlText(QString text) {
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

QString xmlAttribute(QString text) {
    text = xmlText(std::move(text));
    text.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

bool plainRegion(const QString& region) {
    if (region.isEmpty())
        return false;
    for (const QChar c : region) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// The voice name goes into the SSML: only a voice of the Azure lists; anything else speaks with
// the language's default voice.
QString azureVoice(const QString& voice, const QString& language) {
    for (const char* code : {"uk", "ru", "en"})
        for (const VoiceKinds::Name& name : VoiceKinds::names(VoiceKind::azure, QString::fromLatin1(code)))
            if (name.id == voice)
                return voice;
    return VoiceKinds::names(VoiceKind::azure, language).first().id;
}

} // namespace

QUrl keysPage(VoiceService service) {
    if (service == VoiceService::google)
        return QUrl(QStringLiteral("https://console.cloud.google.com/apis/library/texttospeech.googleapis.com"));
    return QUrl(QStringLiteral("https://portal.azure.com/#create/Microsoft.CognitiveServicesSpeechServices"));
}

VoiceRequest request(VoiceService service, const QString& text, const QString& voice, const QString& language,
                     const QString& key, const QString& region, const VoiceAddresses& addresses) {
    const QString locale = VoiceKinds::locale(language);
    VoiceRequest made;
    if (service == VoiceService::google) {
        made.url = QUrl(addresses.google + QStringLiteral("/v1/text:synthesize"));
        made.headers = {{"X-Goog-Api-Key", key.toUtf8()}, {"Content-Type", "application/json"}};
        // nlohmann's object keeps its keys sorted: audioConfig, input, voice.
        const nlohmann::json body = {
            {"audioConfig", {{"audioEncoding", "LINEAR16"}}},
            {"input", {{"text", text.toStdString()}}},
            {"voice",
             {{"languageCode", locale.toStdString()},
              {"name", (locale + QStringLiteral("-Chirp3-HD-") + voice).toStdString()}}},
        };
        made.body = QByteArray::fromStdString(body.dump());
        return made;
    }
    if (!plainRegion(region))
        throw TuvelaError(QStringLiteral("Azure: впиши регіон, наприклад westeurope"));
    QString address = addresses.azure;
    address.replace(QStringLiteral("{region}"), region.toLower());
    made.url = QUrl(address + QStringLiteral("/cognitiveservices/v1"));
    made.headers = {{"Ocp-Apim-Subscription-Key", key.toUtf8()},
                    {"Content-Type", "application/ssml+xml"},
                    {"X-Microsoft-OutputFormat", "riff-24khz-16bit-mono-pcm"},
                    {"User-Agent", "Tuvela"}};
    const QString name = xmlAttribute(locale + QLatin1Char('-') + azureVoice(voice, language) + QStringLiteral("Neural"));
    made.body = (QStringLiteral("<speak version='1.0' xml:lang='") + locale + QStringLiteral("'><voice name='") + name +
                 QStringLiteral("'>") + xmlText(text) + QStringLiteral("</voice></speak>"))
                    .toUtf8();
    return made;
}

QByteArray sound(VoiceService service, const QByteArray& body, int status) {
    const QString title = VoiceServices::title(service);
    const nlohmann::json json = nlohmann::json::parse(body.toStdString(), nullptr, false);
    const bool object = json.is_object();
    if (status != 200) {
        if (object && json.contains("error") && json["error"].is_object() && json["error"].contains("message") &&
            json["error"]["message"].is_string())
            throw TuvelaError(title + QStringLiteral(": ") +
                              firstCharacters(QString::fromStdString(json["error"]["message"].get<std::string>()), 160));
        if (status == 401 || status == 403)
            throw TuvelaError(title + QStringLiteral(": ключ не підходить"));
        if (status == 429)
            throw TuvelaError(title + QStringLiteral(": ліміт вичерпано"));
        throw TuvelaError(title + QStringLiteral(": помилка ") + QString::number(status));
    }
    QByteArray audio;
    if (service == VoiceService::azure) {
        audio = body;
    } else if (object && json.contains("audioContent") && json["audioContent"].is_string()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(json["audioContent"].get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            audio = *decoded;
    }
    if (!audio.startsWith("RIFF"))
        throw TuvelaError(title + QStringLiteral(": у відповіді немає звуку"));
    return audio;
}

} // namespace tuvela::VoiceServices
