#include "Kernel/Resampler.h"
#include "SpeechInput/hearing/Microphone.h"
#include "SpeechInput/SpeechError.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cmath>

namespace tuvela {

namespace {

// The sound server's default input, asked for 16 kHz mono float; another format the device
// prefers is mixed down and resampled here, as one stream.
class QtMicrophone final : public Microphone {
public:
    QtMicrophone() {
        QObject::connect(&devices_, &QMediaDevices::audioInputsChanged, &devices_, [this] {
            if (onChanged)
                onChanged();
        });
    }

    void open(std::function<void(Samples)> sink) override {
        close();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw SpeechError(SpeechError::Code::noMicrophone);
        QAudioFormat format;
        format.setSampleRate(Audio::rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        if (format.sampleRate() <= 0 || format.channelCount() < 1)
            throw SpeechError(SpeechError::Code::noMicrophone);
        source_ = std::make_unique<QAudioSource>(device, format);
        // The sound server hands over one buffer at a time: 2,048 frames (0.128 s at 16 kHz), so that
        // the detector hears speech start and end without waiting for a longer batch.
        source_->setBufferSize(format.bytesForFrames(2048));
        QIODevice* io = source_->start();
        if (!io || source_->error() != QAudio::NoError) {
            source_.reset();
            throw SpeechError(SpeechError::Code::noMicrophone);
        }
        QObject::connect(io, &QIODevice::readyRead, io, [this, io, format, sink] {
            const QByteArray bytes = io->readAll();
            Samples out = convert(bytes, format);
            if (!out.empty())
                sink(std::move(out));
        });
    }

    void close() override {
        if (source_) {
            source_->stop();
            source_.reset();
        }
        resampler_.reset();
    }

    ~QtMicrophone() override { close(); }

private:
    Samples convert(const QByteArray& bytes, const QAudioFormat& format) {
        const int channels = format.channelCount();
        const int frames = format.framesForBytes(bytes.size());
        std::vector<float> mono(std::size_t(frames), 0.0f);
        const char* data = bytes.constData();
        for (int f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += format.normalizedSampleValue(data + (f * channels + c) * format.bytesPerSample());
            mono[std::size_t(f)] = sum / float(channels);
        }
        if (format.sampleRate() == Audio::rate)
            return mono;
        if (!resampler_)
            resampler_ = std::make_unique<Resampler>(format.sampleRate(), Audio::rate);
        return resampler_->push(mono);
    }

    QMediaDevices devices_;
    std::unique_ptr<QAudioSource> source_;
    std::unique_ptr<Resampler> resampler_; // one stream per opening of the device
};

} // namespace

std::unique_ptr<Microphone> systemMicrophone() { return std::make_unique<QtMicrophone>(); }

} // namespace tuvela
