#pragma once

#include "SpeechInput/speaking/SoundOut.h"
#include "SpeechInput/speaking/Speech.h"

#include <atomic>
#include <memory>

namespace tuvela {

// Pieces of WAV audio played through the audio output.
class WavOut final : public AudioOut {
public:
    explicit WavOut(std::shared_ptr<SoundOut> out) : out_(std::move(out)) {}
    std::unique_ptr<Playback> open(const QByteArray& wav) override;

private:
    std::shared_ptr<SoundOut> out_;
};

// The system voice: espeak-ng (Ukrainian, Russian, English) on a thread of its own, its samples
// played through the audio output. espeak-ng keeps global state and does not survive being shut
// down and started again, so one engine thread serves every instance for the life of the process.
class Espeak final : public SystemSynthesizer {
public:
    explicit Espeak(std::shared_ptr<SoundOut> out);
    ~Espeak() override;

    void speak(quint64 utterance, const QString& text, const QString& locale) override;
    bool speaking() const override;
    void stop() override;

    // espeak-ng's voice for a locale ("uk-UA" speaks "uk").
    static QByteArray voiceFor(const QString& locale);

private:
    void finished(quint64 utterance);

    std::shared_ptr<SoundOut> out_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    quint64 current_ = 0; // the utterance under way
    quint64 stream_ = 0;
    // The engine gives up this instance's utterances up to this one.
    std::shared_ptr<std::atomic<quint64>> cancelled_ = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace tuvela
