#pragma once

#include "SpeechInput/speaking/CloudVoice.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "SpeechInput/speaking/Voice.h"

#include <memory>

namespace tuvela {

// The audio of one piece for the voice queue: the cloud voices through `cloud`, the on-device
// voice through `onDevice`. Both must outlive the queue.
inline Voice::Sound voiceSounds(std::shared_ptr<CloudVoice> cloud, Supertonic* onDevice) {
    return [cloud, onDevice](QString text, VoiceChoice choice, Cancel cancel) -> QCoro::Task<QByteArray> {
        if (choice.kind == VoiceKind::supertonic) {
            QByteArray wav = co_await onDevice->read(text, choice.name, choice.language);
            co_return wav;
        }
        QByteArray wav = co_await cloud->sound(text, choice, cancel);
        co_return wav;
    };
}

} // namespace tuvela
