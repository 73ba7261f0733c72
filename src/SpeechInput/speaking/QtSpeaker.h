#pragma once

#include "SpeechInput/speaking/Speaker.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <memory>

class QAudioSink;
class QIODevice;

namespace tuvela {

// The default output device through Qt Multimedia (PulseAudio or PipeWire), fed in push mode.
class QtSpeaker final : public Speaker {
public:
    QtSpeaker();
    ~QtSpeaker() override;

    bool open() override;
    void play() override;
    qint64 room() override;
    void write(const std::int16_t* samples, qint64 count) override;

private:
    QAudioFormat format_;
    QAudioDevice output_; // chosen on the first open; null when it cannot play our format
    bool chosen_ = false;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* device_ = nullptr;
};

} // namespace tuvela
