#include "SpeechInput/speaking/SoundOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>


namespace tuvela {

SoundOut::SoundOut() = default;

SoundOut::~SoundOut() {
    if (sink_)
        sink_->stop();
}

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
        drained_ = std::move(drained);
    }
    if (!sink_) {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format)) {
            broken_ = true;
        } else {
            sink_ = std::make_unique<QAudioSink>(device, format);
            // A short device buffer keeps the first sound close to the text.
            sink_->setBufferSize(rate * 2 / 10);
        }
        pumping_ = std::make_unique<QTimer>();
        pumping_->setInterval(10);
        QObject::connect(pumping_.get(), &QTimer::timeout, pumping_.get(), [this] { pump(); });
    }
    // The device stream is opened once and only paused between streams: opening it takes
    // PulseAudio long enough to be heard.
    if (sink_ && (!device_ || sink_->state() == QAudio::StoppedState)) {
        device_ = sink_->start();
        broken_ = device_ == nullptr;
    } else if (sink_ && sink_->state() == QAudio::SuspendedState) {
        sink_->resume();
    }
    flushing_ = false;
    heardBy_ = std::chrono::steady_clock::now();
    pumping_->start();
    return stream;
}

void SoundOut::write(quint64 stream, const std::int16_t* samples, std::size_t count) {
    std::lock_guard guard(lock_);
    if (stream != stream_ || closed_ || broken_)
        return;
    samples_.insert(samples_.end(), samples, samples + count);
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
    {
        std::lock_guard guard(lock_);
        samples_.clear();
        ++stream_;
        closed_ = true;
        finished_ = true;
        drained_ = nullptr;
    }
    // What the device still holds is pushed out with silence (a tenth of a second), then it
    // pauses.
    if (device_ && sink_->state() != QAudio::SuspendedState) {
        flushing_ = true;
        heardBy_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        pumping_->start();
    }
}

// Hands what the device has room for over to it, and tells the end once all of it was played.
void SoundOut::pump() {
    const auto now = std::chrono::steady_clock::now();
    const qint64 room = device_ ? sink_->bytesFree() / qint64(sizeof(std::int16_t)) : 0;
    if (flushing_) {
        if (now >= heardBy_) {
            flushing_ = false;
            pumping_->stop();
            sink_->suspend();
        } else if (room > 0) {
            const std::vector<std::int16_t> quiet(std::size_t(room), 0);
            device_->write(reinterpret_cast<const char*>(quiet.data()), qint64(quiet.size() * sizeof(std::int16_t)));
        }
        return;
    }
    std::vector<std::int16_t> chunk;
    bool first = false;
    std::function<void()> drained;
    {
        std::lock_guard guard(lock_);
        if (broken_ || !device_)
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
        if (closed_ && !finished_ && samples_.empty() && device_ && room > qint64(count))
            chunk.resize(std::size_t(room), 0);
        if (closed_ && !finished_ && samples_.empty() && now >= heardBy_) {
            finished_ = true;
            drained = std::move(drained_);
            drained_ = nullptr;
        }
    }
    if (!chunk.empty())
        device_->write(reinterpret_cast<const char*>(chunk.data()), qint64(chunk.size() * sizeof(std::int16_t)));
    if (first && onFirstSamples)
        onFirstSamples();
    if (drained) {
        pumping_->stop();
        if (device_)
            sink_->suspend();
        drained();
    }
}

} // namespace tuvela
