/*
 * Runs the microphone and the speaker through Qt audio. `start` and each change of the device
 * lists close everything and open it again, first with an echo canceller, then on the default
 * devices. Captured bytes go through `captured` to onSound at the rate given to `start` and, at 16
 * kHz, to the samples handler. Answer audio goes from `say` into pending_, which `feed` moves to
 * the sink as space frees up. clock_ follows what was queued and, without echo cancelling, mutes
 * the capture while an answer plays.
 */
#include "Live/QtSound.h"

#include "Kernel/TuvelaError.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

#include <cstring>

namespace tuvela {

namespace {

constexpr int kAnswerRate = 24000;

QAudioFormat monoFloat(int rate) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

TuvelaError noMicrophone() { return TuvelaError(QStringLiteral(u"мікрофон не знайдено")); }

bool echoCancelling(const QAudioDevice& device) {
    return device.id().contains("echo-cancel") || device.description().contains(QLatin1String("echo cancelled"));
}

} // namespace

QtSound::QtSound(std::shared_ptr<Clock> clock) : steady_(clock), clock_(std::move(clock)) {}

QtSound::~QtSound() { stop(); }

void QtSound::start(double rate) {
    rate_ = rate;
    close();
    try {
        open(true);
    } catch (const TuvelaError&) {
        close();
        try {
            open(false);
        } catch (...) {
            close();
            throw;
        }
    }
    // Kept apart from context_, which `close` deletes: these connections must survive a reopen, so
    // that later device changes are noticed too.
    watch_ = std::make_unique<QObject>();
    auto* devices = new QMediaDevices(watch_.get());
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, watch_.get(), [this] { reopen(); });
    QObject::connect(devices, &QMediaDevices::audioOutputsChanged, watch_.get(), [this] { reopen(); });
}

void QtSound::reopen() {
    close();
    try {
        open(true);
        return;
    } catch (const TuvelaError&) {
    }
    close();
    try {
        open(false);
    } catch (...) {
        // Runs from a device signal with no caller to catch, so the failure is reported, not
        // thrown.
        onError(QStringLiteral(u"Мікрофон: ") + describe(std::current_exception()));
    }
}

void QtSound::open(bool echo) {
    if (!context_)
        context_ = std::make_unique<QObject>();
    QAudioDevice input = QMediaDevices::defaultAudioInput();
    QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (echo) {
        // The audio server's echo canceller, when it offers one, as a source and a sink pair.
        QAudioDevice cancelling;
        for (const QAudioDevice& device : QMediaDevices::audioInputs())
            if (echoCancelling(device))
                cancelling = device;
        if (cancelling.isNull())
            throw TuvelaError(QStringLiteral(u"немає приглушення луни"));
        input = cancelling;
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            if (echoCancelling(device))
                output = device;
    }
    const QAudioFormat capture = monoFloat(int(rate_));
    if (input.isNull() || !input.isFormatSupported(capture))
        throw noMicrophone();
    echo_ = echo;
    // The samples handler expects 16 kHz: a rate of 24000 needs the resampler, 16000 passes
    // through unchanged.
    toSixteen_ = rate_ == 16000 ? nullptr : std::make_unique<Resampler>(rate_, 16000);
    partial_.clear();

    source_ = new QAudioSource(input, capture, context_.get());
    // Four bytes a sample: at 24000 that is 2400 samples, 9600 bytes.
    source_->setBufferSize(int(rate_) / 10 * 4); // about 0.1 s
    if (!output.isNull()) {
        sink_ = new QAudioSink(output, monoFloat(kAnswerRate), context_.get());
        out_ = sink_->start();
    }
    in_ = source_->start();
    if (!in_ || source_->error() != QAudio::NoError)
        throw noMicrophone();
    QObject::connect(in_, &QIODevice::readyRead, context_.get(), [this] { captured(); });
    pump_ = new QTimer(context_.get());
    pump_->setInterval(10);
    QObject::connect(pump_, &QTimer::timeout, context_.get(), [this] { feed(); });
    pump_->start();
}

void QtSound::close() {
    if (source_)
        source_->stop();
    if (sink_)
        sink_->stop();
    context_.reset(); // deletes the audio objects, the timer and the connections
    echo_ = false;
    pending_.clear();
    reader_.reset();
    // With the queue gone, a clock still running would keep the microphone muted.
    clock_.reset();
}

void QtSound::stop() {
    watch_.reset();
    close();
}

void QtSound::captured() {
    if (!in_)
        return;
    // Read before the half-duplex check, so that muted audio is dropped rather than delivered
    // late. A float split between two reads waits in partial_: of 10 bytes, 8 are used and 2 kept.
    QByteArray bytes = partial_ + in_->readAll();
    partial_.clear();
    const qsizetype whole = bytes.size() / qsizetype(sizeof(float)) * qsizetype(sizeof(float));
    if (whole < bytes.size()) {
        partial_ = bytes.mid(whole);
        bytes.truncate(whole);
    }
    if (bytes.isEmpty())
        return;
    // Half-duplex: the microphone would hear the model.
    if (!echo_ && clock_.playing())
        return;
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), std::size_t(bytes.size()));
    onSound(LiveAudio::pcm16(samples), LiveAudio::level(samples));
    if (Samples handler = samplesHandler()) {
        if (toSixteen_)
            handler(toSixteen_->push(samples));
        else
            handler(samples);
    }
}

void QtSound::say(const QByteArray& pcm) {
    if (!sink_ || !out_)
        return;
    const std::vector<float> samples = reader_.samples(pcm);
    if (samples.empty())
        return;
    pending_.append(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    // Counted when queued, not when written: 4800 samples add 0.2 s even if the sink has no room
    // yet.
    clock_.queued(double(samples.size()) / kAnswerRate);
    feed();
}

void QtSound::feed() {
    if (!sink_ || !out_ || pending_.isEmpty())
        return;
    qsizetype room = sink_->bytesFree();
    // Whole floats only, so 4098 free bytes take at most 4096; the remainder stays in pending_ for
    // the next timer tick.
    room -= room % qsizetype(sizeof(float));
    if (room <= 0)
        return;
    const qsizetype written = out_->write(pending_.constData(), std::min(room, pending_.size()));
    if (written > 0)
        pending_.remove(0, written);
}

std::optional<int> QtSound::hush() {
    const std::optional<int> played = clock_.hush();
    reader_.reset();
    if (!played)
        return std::nullopt;
    pending_.clear();
    if (sink_) {
        // The reset drops what the sink already buffered, which clearing pending_ cannot reach.
        // The sink is then started again for the next answer, and out_ is replaced by its new
        // device.
        sink_->reset();
        out_ = sink_->start();
    }
    return played;
}

} // namespace tuvela
