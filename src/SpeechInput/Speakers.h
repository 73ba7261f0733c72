#pragma once

#include "SpeechInput/SoundOut.h"
#include "SpeechInput/Speech.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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
// played through the audio output. espeak-ng keeps global state: one instance per process.
class Espeak final : public SystemSpeech {
public:
    explicit Espeak(std::shared_ptr<SoundOut> out);
    ~Espeak() override;

    void speak(quint64 utterance, const QString& text, const QString& locale) override;
    bool speaking() const override;
    void stop() override;

    // espeak-ng's voice for a locale ("uk-UA" speaks "uk").
    static QByteArray voiceFor(const QString& locale);

private:
    struct Job {
        quint64 utterance;
        quint64 stream;
        QByteArray text;
        QByteArray voice;
    };
    void work();
    void finished(quint64 utterance);

    std::shared_ptr<SoundOut> out_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    quint64 current_ = 0; // main thread: the utterance under way
    quint64 stream_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quit_ = false;
    std::atomic<quint64> cancelled_{0}; // the worker gives up an utterance this high or lower
    std::thread worker_;
};

} // namespace tuvela
