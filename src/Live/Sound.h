#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tuvela {

// The duplex audio of a live conversation: the microphone as the wire wants it, and the model's
// speech played through a queue whose clock tells how much of an answer was heard.
class Sound {
public:
    using Chunk = std::function<void(const QByteArray& pcm, float level)>;
    using Samples = std::function<void(const std::vector<float>& samples)>;

    virtual ~Sound() = default;

    // Set before `start`; called on the capture thread: 16-bit mono PCM at the wire's rate, its level.
    Chunk onSound = [](const QByteArray&, float) {};
    // Called on the main thread when reopening the audio failed.
    std::function<void(const QString&)> onError = [](const QString&) {};

    // The captured audio as 16 kHz float samples, for local recognition; may change at any time.
    void setOnSamples(Samples samples) {
        std::lock_guard guard(samplesLock_);
        samples_ = std::move(samples);
    }
    Samples samplesHandler() const {
        std::lock_guard guard(samplesLock_);
        return samples_;
    }

    // Opens the audio for a wire of this rate; throws TuvelaError when it cannot.
    virtual void start(double rate) = 0;
    // Queues one chunk of the model's speech: 16-bit mono PCM at 24 kHz.
    virtual void say(const QByteArray& pcm) = 0;
    // Stops the model's speech at once: the milliseconds of it that were played, none when
    // nothing was playing.
    virtual std::optional<int> hush() = 0;
    // Whether queued speech is still playing.
    virtual bool playing() const = 0;
    virtual void stop() = 0;

private:
    mutable std::mutex samplesLock_;
    Samples samples_;
};

} // namespace tuvela
