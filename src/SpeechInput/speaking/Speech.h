#pragma once

#include "Kernel/Clock.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tuvela {

// The system voice: speaks whole texts in a locale ("uk-UA").
class SystemSynthesizer {
public:
    virtual ~SystemSynthesizer() = default;

    // Starts speaking `text`; `utterance` names it in `onDone`.
    virtual void speak(quint64 utterance, const QString& text, const QString& locale) = 0;
    // Sound is being made or still being played.
    virtual bool speaking() const = 0;
    // Silences at once; the utterance under way is reported done.
    virtual void stop() = 0;

    // An utterance finished or was cancelled. May come on any thread.
    std::function<void(quint64 utterance)> onDone;
};

// One piece of WAV audio made ready to play.
class Playback {
public:
    virtual ~Playback() = default;
    // False when playing does not start.
    virtual bool play() = 0;
    virtual bool playing() const = 0;
    virtual void stop() = 0;
    virtual Duration duration() const = 0;
};

// The audio output that plays pieces.
class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Fails (TuvelaError) when the data is no audio it can play.
    virtual std::unique_ptr<Playback> open(const QByteArray& wav) = 0;
};

} // namespace tuvela
