#pragma once

#include "Kernel/Clock.h"
#include "Kernel/Resampler.h"
#include "Live/LiveAudio.h"
#include "Live/PlaybackClock.h"
#include "Live/Sound.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>

class QTimer;

namespace tuvela {

class ServerCapture;
class ServerPlayback;

struct LiveSoundTiming {
    Duration retry = std::chrono::seconds(2); // between tries to reopen after the sound server went away
};

// The duplex audio on the desktop's sound server (PulseAudio, or PipeWire's pulse server),
// through its own client library, so that the audio comes back after the server restarted.
// Echo cancellation is the server's: when it offers an echo-cancelling source
// (module-echo-cancel), capture and playback go through it; otherwise the microphone is ignored
// while the model speaks (half-duplex). The server converts the rates.
class ServerSound final : public Sound {
public:
    explicit ServerSound(std::shared_ptr<Clock> clock = Clock::system(), LiveSoundTiming timing = {});
    ~ServerSound() override;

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
    // Closes and opens again, with the echo canceller if it can; false (told) when neither works.
    bool reopen();
    // The server went away under an open stream: reopened now, or tried again until it works.
    void lost();
    // On the capture thread.
    void captured(const std::vector<float>& samples);

    PlaybackClock clock_;
    LiveSoundTiming timing_;
    double rate_ = 16000;
    std::atomic<bool> echo_{false};
    std::unique_ptr<QObject> watch_; // the device watch and the retries; posted to from the capture thread
    QTimer* retry_ = nullptr;
    std::unique_ptr<ServerPlayback> playback_;
    std::unique_ptr<ServerCapture> capture_;
    LiveAudio::PcmReader reader_;
    std::unique_ptr<Resampler> toSixteen_;
};

} // namespace tuvela
