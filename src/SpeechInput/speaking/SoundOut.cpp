#include "SpeechInput/speaking/SoundOut.h"

#include "SpeechInput/speaking/ServerSpeaker.h"

#include <QTimer>

#include <algorithm>


namespace tuvela {

SoundOut::SoundOut() : SoundOut(std::make_unique<ServerSpeaker>()) {}

SoundOut::SoundOut(std::unique_ptr<Speaker> speaker, SoundTiming timing)
    : speaker_(std::move(speaker)), timing_(timing) {}

SoundOut::~SoundOut() = default;

bool SoundOut::working() const { return !broken_; }

quint64 SoundOut::begin(std::function<void()> drained) {
    quint64 stream;
    {
        std::lock_guard guard(lock_);
        samples_.clear();
        stream = ++stream_;
        closed_ = false;
        finished_ = false;
        handed_ = false;
        hurried_ = false;
        drained_ = std::move(drained);
    }
    if (!pumping_) {
        pumping_ = std::make_unique<QTimer>();
        pumping_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(timing_.tick));
        QObject::connect(pumping_.get(), &QTimer::timeout, pumping_.get(), [this] { pump(); });
    }
    // The speaker's stream is renewed after each sound, never waited for here; one that could not
    // be opened is tried again at each sound, so a sound server that came back is heard.
    if (!ready_) {
        ready_ = speaker_->open();
        broken_ = !ready_;
    }
    if (ready_)
        speaker_->play();
    heardBy_ = std::chrono::steady_clock::now();
    pumping_->start();
    return stream;
}

void SoundOut::write(quint64 stream, const std::int16_t* samples, std::size_t count) {
    std::lock_guard guard(lock_);
    if (stream != stream_ || closed_ || broken_)
        return;
    samples_.insert(samples_.end(), samples, samples + count);
    // The first samples go to the device at once rather than at the next tick.
    if (!handed_ && !hurried_ && count > 0) {
        hurried_ = true;
        QMetaObject::invokeMethod(pumping_.get(), [this] { pump(); }, Qt::QueuedConnection);
    }
}

void SoundOut::close(quint64 stream) {
    std::lock_guard guard(lock_);
    if (stream != stream_ || closed_)
        return;
    closed_ = true;
}

bool SoundOut::playing(quint64 stream) const {
    std::lock_guard guard(lock_);
    return stream == stream_ && !finished_;
}

void SoundOut::stop() {
    bool sounding;
    {
        std::lock_guard guard(lock_);
        sounding = handed_ && !finished_;
        samples_.clear();
        ++stream_;
        closed_ = true;
        finished_ = true;
        drained_ = nullptr;
    }
    if (pumping_)
        pumping_->stop();
    if (sounding)
        renew();
}

void SoundOut::renew() {
    if (!ready_)
        return;
    ready_ = speaker_->open();
    broken_ = !ready_;
}

// Hands what the device has room for over to it, and tells the end once all of it was played.
void SoundOut::pump() {
    const auto now = std::chrono::steady_clock::now();
    const qint64 room = ready_ ? speaker_->room() : 0;
    const auto heard = ready_ ? speaker_->heardBy() : std::chrono::steady_clock::time_point{};
    std::vector<std::int16_t> chunk;
    bool first = false;
    bool ended = false;
    bool sounded = false;
    std::function<void()> drained;
    {
        std::lock_guard guard(lock_);
        if (finished_)
            return;
        if (broken_ || !ready_)
            samples_.clear(); // no device: nothing is heard, the end comes at once
        const std::size_t count = std::min<std::size_t>(std::size_t(std::max<qint64>(room, 0)), samples_.size());
        chunk.assign(samples_.begin(), samples_.begin() + qsizetype(count));
        samples_.erase(samples_.begin(), samples_.begin() + qsizetype(count));
        first = count > 0 && !handed_;
        handed_ = handed_ || count > 0;
        if (heardBy_ < now)
            heardBy_ = now;
        heardBy_ += std::chrono::microseconds(qint64(count) * 1000000 / rate);
        // Silence after the end keeps the device playing until the last real sample is heard
        // (PulseAudio holds back a stream's start until its buffer has filled).
        if (closed_ && samples_.empty() && ready_ && room > qint64(count))
            chunk.resize(std::size_t(room), 0);
        if (closed_ && samples_.empty() && now >= heardBy_ && now >= heard) {
            finished_ = true;
            ended = true;
            sounded = handed_;
            drained = std::move(drained_);
            drained_ = nullptr;
        }
    }
    if (!chunk.empty())
        speaker_->write(chunk.data(), qint64(chunk.size()));
    if (first && onFirstSamples)
        onFirstSamples();
    if (ended) {
        pumping_->stop();
        // What the stream still holds is the silence after the end: the next sound starts on a
        // fresh one.
        if (sounded)
            renew();
        if (drained)
            drained();
    }
}

} // namespace tuvela
