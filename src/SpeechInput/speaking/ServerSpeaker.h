#pragma once

#include "SpeechInput/speaking/Speaker.h"

#include <memory>

namespace tuvela {

class ServerPlayback;

// The sound server's default output (PulseAudio or PipeWire) through the server's own client
// library. A stream that broke, or a server that was away at the last open, is connected again
// at the next open, so sound comes back after the server restarted.
class ServerSpeaker final : public Speaker {
public:
    ServerSpeaker();
    ~ServerSpeaker() override;

    bool open() override;
    void play() override;
    qint64 room() override;
    void write(const std::int16_t* samples, qint64 count) override;
    std::chrono::steady_clock::time_point heardBy() override;

private:
    // A new connection; false (and the broken stream kept, which drops what it gets) when the
    // server cannot be reached.
    bool connect();

    std::unique_ptr<ServerPlayback> playback_;
};

} // namespace tuvela
