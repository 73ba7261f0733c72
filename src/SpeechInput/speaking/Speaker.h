#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstdint>

namespace tuvela {

// The device the sound output plays through: one stream of 16-bit mono samples at 24 kHz at a
// time. Used on the main thread only.
class Speaker {
public:
    virtual ~Speaker() = default;

    // A new stream, paused and empty: whatever the one before still held is dropped, so the next
    // sound finds all the room free. False when there is no device to play through.
    virtual bool open() = 0;
    virtual void play() = 0;
    // How many samples the stream takes now.
    virtual qint64 room() = 0;
    virtual void write(const std::int16_t* samples, qint64 count) = 0;
    // When the last sound written will have been heard, where the device holds it back longer
    // than its room tells; the distant past when not known.
    virtual std::chrono::steady_clock::time_point heardBy() { return {}; }
};

} // namespace tuvela
