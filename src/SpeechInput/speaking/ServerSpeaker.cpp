#include "SpeechInput/speaking/ServerSpeaker.h"

#include "SpeechInput/ServerAudio.h"
#include "SpeechInput/speaking/SoundOut.h"

namespace tuvela {

ServerSpeaker::ServerSpeaker() = default;

ServerSpeaker::~ServerSpeaker() = default;

bool ServerSpeaker::open() {
    if (playback_ && !playback_->broken()) {
        playback_->pause();
        playback_->drop();
        return true;
    }
    return connect();
}

bool ServerSpeaker::connect() {
    ServerStream stream;
    stream.role = "voice";
    stream.rate = SoundOut::rate;
    stream.sample = ServerStream::Sample::int16;
    // A fifth of a second waits on our side: the first sound stays close to the text.
    std::unique_ptr<ServerPlayback> fresh = ServerPlayback::open(stream, SoundOut::rate / 5);
    if (!fresh)
        return false;
    playback_ = std::move(fresh);
    playback_->pause();
    return true;
}

void ServerSpeaker::play() {
    // The server went away since the last sound: this one goes to the server there is now.
    if (playback_ && playback_->broken())
        connect();
    if (playback_)
        playback_->play();
}

qint64 ServerSpeaker::room() {
    if (!playback_)
        return 0;
    // A broken stream drops what it is given: the sound runs its time in silence.
    return qint64(playback_->room());
}

void ServerSpeaker::write(const std::int16_t* samples, qint64 count) {
    if (playback_ && count > 0)
        playback_->write(reinterpret_cast<const char*>(samples), std::size_t(count) * sizeof(std::int16_t));
}

std::chrono::steady_clock::time_point ServerSpeaker::heardBy() {
    return playback_ ? playback_->heardBy() : std::chrono::steady_clock::time_point{};
}

} // namespace tuvela
