#pragma once

#include "Kernel/Clock.h"
#include "SpeechInput/speaking/Speaker.h"

#include <QByteArray>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

namespace tuvela {

struct SoundTiming {
    Duration tick = std::chrono::milliseconds(10); // how often the device is fed
};

// The audio output: one stream at a time of 16-bit mono samples at 24 kHz, played through a
// speaker (by default the default output device, PulseAudio or PipeWire). Made and driven on the
// main thread; samples may be written from any thread.
class SoundOut {
public:
    static constexpr int rate = 24000;

    SoundOut();
    explicit SoundOut(std::unique_ptr<Speaker> speaker, SoundTiming timing = {});
    ~SoundOut();
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;

    // Starts a new stream, dropping whatever played before. `drained` runs once on the main
    // thread when the stream was closed and all of it has been played.
    quint64 begin(std::function<void()> drained = {});
    // Any thread; a stream that is no longer current is ignored.
    void write(quint64 stream, const std::int16_t* samples, std::size_t count);
    // No more samples come for the stream.
    void close(quint64 stream);
    // The stream is current and not yet all played.
    bool playing(quint64 stream) const;
    // Silence at once: what the speaker still holds is dropped.
    void stop();
    // False when the device could not be opened.
    bool working() const;

    // Called on the main thread when a stream's first samples are handed to the device.
    std::function<void()> onFirstSamples;

private:
    void pump();
    // A fresh, paused speaker stream for the next sound; what the last one held is dropped.
    void renew();

    mutable std::mutex lock_;
    std::deque<std::int16_t> samples_;
    quint64 stream_ = 0;
    bool closed_ = true;
    bool finished_ = true; // closed and heard to its end
    bool handed_ = false;
    bool hurried_ = false; // a feed is asked for the stream's first samples
    std::function<void()> drained_;

    // Main thread only.
    std::unique_ptr<Speaker> speaker_;
    SoundTiming timing_;
    std::unique_ptr<QTimer> pumping_;
    std::chrono::steady_clock::time_point heardBy_; // when what was handed over has been played
    bool ready_ = false;                             // a speaker stream is open
    std::atomic<bool> broken_{false};
};

} // namespace tuvela
