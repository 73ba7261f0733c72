#pragma once

#include "Kernel/Clock.h"
#include "SpeechInput/speaking/VoiceKind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <utility>

namespace tuvela {

// Where the cloud voices are reached. The Azure address names the region with "{region}".
struct VoiceAddresses {
    QString google = QStringLiteral("https://texttospeech.googleapis.com");
    QString azure = QStringLiteral("https://{region}.tts.speech.microsoft.com");
};

// One request to a cloud voice, ready to send.
struct VoiceRequest {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Duration timeout = std::chrono::seconds(15);
};

namespace VoiceServices {

// The page where the owner makes a key.
QUrl keysPage(VoiceService service);

// The request that speaks `text` with the voice id in the language; fails (TuvelaError) for a bad
// Azure region.
VoiceRequest request(VoiceService service, const QString& text, const QString& voice, const QString& language,
                     const QString& key, const QString& region, const VoiceAddresses& addresses = {});

// The WAV audio of an answer, or a TuvelaError whose message the owner can read. `status` is 0
// when there was no HTTP status.
QByteArray sound(VoiceService service, const QByteArray& body, int status);

} // namespace VoiceServices

} // namespace tuvela
