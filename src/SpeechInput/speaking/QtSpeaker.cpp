#include "SpeechInput/speaking/QtSpeaker.h"

#include "SpeechInput/speaking/SoundOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace tuvela {

QtSpeaker::QtSpeaker() {
    format_.setSampleRate(SoundOut::rate);
    format_.setChannelCount(1);
    format_.setSampleFormat(QAudioFormat::Int16);
}

QtSpeaker::~QtSpeaker() {
    if (sink_)
        sink_->stop();
}

bool QtSpeaker::open() {
    if (!chosen_) {
        chosen_ = true;
        output_ = QMediaDevices::defaultAudioOutput();
        if (!output_.isNull() && !output_.isFormatSupported(format_))
            output_ = QAudioDevice();
    }
    if (output_.isNull())
        return false;
    // A new sink each time: a stream started again on the same sink is fed ever more slowly by
    // PulseAudio. Making one takes a round trip to the sound server, well under what is heard.
    if (sink_)
        sink_->stop();
    device_ = nullptr;
    sink_ = std::make_unique<QAudioSink>(output_, format_);
    // A short device buffer keeps the first sound close to the text.
    sink_->setBufferSize(SoundOut::rate * 2 / 10);
    device_ = sink_->start();
    if (!device_)
        return false;
    sink_->suspend();
    return true;
}

void QtSpeaker::play() {
    if (device_ && sink_->state() == QAudio::SuspendedState)
        sink_->resume();
}

qint64 QtSpeaker::room() {
    return device_ ? sink_->bytesFree() / qint64(sizeof(std::int16_t)) : 0;
}

void QtSpeaker::write(const std::int16_t* samples, qint64 count) {
    if (device_ && count > 0)
        device_->write(reinterpret_cast<const char*>(samples), count * qint64(sizeof(std::int16_t)));
}

} // namespace tuvela
