#include "SpeechInput/SoundOut.h"

#include "Kernel/Wake.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace tuvela {

class SoundOut::Feeder final : public QIODevice {
public:
    explicit Feeder(SoundOut* out) : out_(out) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 size) override { return out_->read(data, size); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundOut* out_;
};

SoundOut::SoundOut() : feeder_(std::make_unique<Feeder>(this)) {}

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
            return stream;
        }
        sink_ = std::make_unique<QAudioSink>(device, format);
        // A short device buffer keeps the first sound close to the text.
        sink_->setBufferSize(rate * 2 / 10);
    }
    if (sink_->state() == QAudio::StoppedState || sink_->state() == QAudio::IdleState) {
        sink_->start(feeder_.get());
        broken_ = sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError;
    }
    return stream;
}

void SoundOut::write(quint64 stream, const std::int16_t* samples, std::size_t count) {
    std::lock_guard guard(lock_);
    if (stream != stream_ || closed_)
        return;
    if (broken_)
        return;
    samples_.insert(samples_.end(), samples, samples + count);
}

void SoundOut::close(quint64 stream) {
    std::unique_lock guard(lock_);
    if (stream != stream_ || closed_)
        return;
    closed_ = true;
    if (samples_.empty() || broken_) {
        samples_.clear();
        drain(guard);
    }
}

bool SoundOut::playing(quint64 stream) const {
    std::lock_guard guard(lock_);
    return stream == stream_ && (!closed_ || !samples_.empty());
}

void SoundOut::stop() {
    {
        std::lock_guard guard(lock_);
        samples_.clear();
        ++stream_;
        closed_ = true;
        drained_ = nullptr;
    }
    if (sink_)
        sink_->stop();
}

// Called with the lock held; releases it to post the notice.
void SoundOut::drain(std::unique_lock<std::mutex>& guard) {
    std::function<void()> drained = std::move(drained_);
    drained_ = nullptr;
    guard.unlock();
    if (drained) {
        std::weak_ptr<int> life = life_;
        onMain([life, drained] {
            if (life.lock())
                drained();
        });
    }
}

qint64 SoundOut::read(char* data, qint64 size) {
    std::unique_lock guard(lock_);
    const std::size_t wanted = std::size_t(size) / sizeof(std::int16_t);
    const std::size_t count = std::min(wanted, samples_.size());
    if (count == 0 && !closed_) {
        // Still being made: silence keeps the device going without a gap of its own.
        const qint64 quiet = std::min<qint64>(size, 480 * sizeof(std::int16_t));
        std::memset(data, 0, std::size_t(quiet));
        return quiet;
    }
    auto* out = reinterpret_cast<std::int16_t*>(data);
    std::copy_n(samples_.begin(), count, out);
    samples_.erase(samples_.begin(), samples_.begin() + qsizetype(count));
    const bool first = count > 0 && !handed_;
    if (count > 0)
        handed_ = true;
    if (closed_ && samples_.empty() && drained_)
        drain(guard);
    else
        guard.unlock();
    if (first && onFirstSamples)
        onFirstSamples();
    return qint64(count * sizeof(std::int16_t));
}

void Resampler::push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>& out) {
    std::size_t i = 0;
    if (!started_ && count > 0) {
        last_ = samples[0];
        started_ = true;
        i = 1;
    }
    // Output points lie between `last_` and the next input sample, at `position_`.
    for (; i < count; ++i) {
        const double right = samples[i];
        while (position_ < 1.0) {
            out.push_back(std::int16_t(last_ + (right - last_) * position_));
            position_ += step_;
        }
        position_ -= 1.0;
        last_ = samples[i];
    }
}

} // namespace tuvela
