#include "Live/ServerSound.h"

#include "Kernel/TuvelaError.h"
#include "SpeechInput/ServerAudio.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>

namespace tuvela {

namespace {

constexpr int kAnswerRate = 24000;

TuvelaError noMicrophone() { return TuvelaError(QStringLiteral(u"мікрофон не знайдено")); }

bool echoCancelling(const QAudioDevice& device) {
    return device.id().contains("echo-cancel") || device.description().contains(QLatin1String("echo cancelled"));
}

// The server's name of the echo-cancelling device among these, empty when there is none.
std::string cancelling(const QList<QAudioDevice>& devices) {
    std::string name;
    for (const QAudioDevice& device : devices)
        if (echoCancelling(device))
            name = device.id().toStdString();
    return name;
}

} // namespace

ServerSound::ServerSound(std::shared_ptr<Clock> clock, LiveSoundTiming timing)
    : clock_(std::move(clock)), timing_(timing) {}

ServerSound::~ServerSound() { stop(); }

void ServerSound::start(double rate) {
    rate_ = rate;
    stop();
    watch_ = std::make_unique<QObject>();
    retry_ = new QTimer(watch_.get());
    retry_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(timing_.retry));
    QObject::connect(retry_, &QTimer::timeout, watch_.get(), [this] {
        if (reopen())
            retry_->stop();
    });
    try {
        open(true);
    } catch (const TuvelaError&) {
        close();
        try {
            open(false);
        } catch (...) {
            stop();
            throw;
        }
    }
    auto* devices = new QMediaDevices(watch_.get());
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, watch_.get(), [this] { reopen(); });
    QObject::connect(devices, &QMediaDevices::audioOutputsChanged, watch_.get(), [this] { reopen(); });
}

bool ServerSound::reopen() {
    close();
    try {
        open(true);
        return true;
    } catch (const TuvelaError&) {
    }
    close();
    try {
        open(false);
        return true;
    } catch (...) {
        close();
        onError(QStringLiteral(u"Мікрофон: ") + describe(std::current_exception()));
    }
    return false;
}

void ServerSound::lost() {
    if (!watch_ || retry_->isActive())
        return;
    if (!reopen())
        retry_->start();
}

void ServerSound::open(bool echo) {
    ServerStream input;
    input.role = "live microphone";
    input.rate = int(rate_);
    ServerStream output;
    output.role = "live voice";
    output.rate = kAnswerRate;
    if (echo) {
        // The server's echo canceller, when it offers one, as a source and a sink pair.
        input.device = cancelling(QMediaDevices::audioInputs());
        if (input.device.empty())
            throw TuvelaError(QStringLiteral(u"немає приглушення луни"));
        output.device = cancelling(QMediaDevices::audioOutputs());
    }
    echo_ = echo;
    toSixteen_ = rate_ == 16000 ? nullptr : std::make_unique<Resampler>(rate_, 16000);
    // Without an output the owner is still heard; the model's speech is dropped.
    playback_ = ServerPlayback::open(output);
    // Pieces as long as 2,048 frames of a 48 kHz device: the wire hears the owner every 43 ms.
    const auto frames = std::size_t(rate_ * 2048 / 48000);
    QObject* watch = watch_.get();
    capture_ = ServerCapture::open(
        input, frames, [this](const std::vector<float>& samples) { captured(samples); },
        [this, watch] { QMetaObject::invokeMethod(watch, [this] { lost(); }, Qt::QueuedConnection); });
    if (!capture_)
        throw noMicrophone();
}

void ServerSound::close() {
    capture_.reset(); // waits for the capture thread
    playback_.reset();
    echo_ = false;
    reader_.reset();
    clock_.reset();
}

void ServerSound::stop() {
    // Closed first: nothing is posted to the watch once it is gone.
    close();
    watch_.reset();
    retry_ = nullptr;
}

void ServerSound::captured(const std::vector<float>& samples) {
    if (samples.empty())
        return;
    // Half-duplex: the microphone would hear the model.
    if (!echo_ && clock_.playing())
        return;
    onSound(LiveAudio::pcm16(samples), LiveAudio::level(samples));
    if (Samples handler = samplesHandler()) {
        if (toSixteen_)
            handler(toSixteen_->push(samples));
        else
            handler(samples);
    }
}

void ServerSound::say(const QByteArray& pcm) {
    if (!playback_)
        return;
    if (playback_->broken()) {
        lost();
        return;
    }
    const std::vector<float> samples = reader_.samples(pcm);
    if (samples.empty())
        return;
    playback_->write(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
    clock_.queued(double(samples.size()) / kAnswerRate);
}

std::optional<int> ServerSound::hush() {
    const std::optional<int> played = clock_.hush();
    reader_.reset();
    if (!played)
        return std::nullopt;
    if (playback_)
        playback_->drop();
    return played;
}

} // namespace tuvela
