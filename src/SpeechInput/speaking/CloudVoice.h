#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "SpeechInput/speaking/VoiceKind.h"
#include "SpeechInput/speaking/VoiceService.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace tuvela {

// Fetches the audio of one piece from the Google or Azure voice. Lives on the main thread; the
// request itself runs on the network stack. The key is never written anywhere but the request.
class CloudVoice {
public:
    explicit CloudVoice(std::shared_ptr<Clock> clock, VoiceAddresses addresses = {});

    // The WAV bytes, or a TuvelaError with a Ukrainian message (a missing key, an address that
    // would carry the key in the clear, the service's answer, a lost connection, the time-out).
    QCoro::Task<QByteArray> sound(QString text, VoiceChoice choice, Cancel cancel = never());

private:
    std::shared_ptr<Clock> clock_;
    VoiceAddresses addresses_;
    QNetworkAccessManager network_;
};

} // namespace tuvela
