#pragma once

#include "Kernel/Resampler.h"
#include "Kernel/Clock.h"
#include "Live/LiveAudio.h"
#include "Live/PlaybackClock.h"
#include "Live/Sound.h"

#include <QAudioDevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAudioSink;
class QAudioSource;
class QIODevice;
class QMediaDevices;

namespace tuvela {

// The duplex audio over Qt Multimedia (PulseAudio or PipeWire). Echo cancellation is the audio
// server's: when it offers an echo-cancelling source (module-echo-cancel), capture and playback
// go through it; otherwise the microphone is ignored while the model speaks (half-duplex).
// Capture and playback live on the main thread; the server converts the rates.
class QtSound final : public Sound {
public:
    explicit QtSound(std::shared_ptr<Clock> clock = Clock::system());
    ~QtSound() override;

    void start(double rate) override;
    void say(const QByteArray& pcm) override;
    std::optional<int> hush() override;
    bool playing() const override { return clock_.playing(); }
    void stop() override;

    // Whether the open capture is echo-cancelled (false when closed or half-duplex).
    bool cancelsEcho() const { return echo_; }

private:
    void open(bool echo);
    void close();
    void reopen();
    void captured();
    void feed();

    std::shared_ptr<Clock> steady_;
    PlaybackClock clock_;
    double rate_ = 16000;
    bool echo_ = false;
    std::unique_ptr<QObject> watch_;     // the device watch, apart: it may reopen the audio from its signal
    std::unique_ptr<QObject> context_;   // owns the audio objects and their connections
    QPointer<QAudioSource> source_;
    QPointer<QAudioSink> sink_;
    QPointer<QIODevice> in_;
    QPointer<QIODevice> out_;
    QPointer<QTimer> pump_;
    QByteArray pending_;                 // float samples waiting for room in the sink
    QByteArray partial_;                 // the start of a float sample cut by a read
    LiveAudio::PcmReader reader_;
    std::unique_ptr<Resampler> toSixteen_;
};

} // namespace tuvela
