#pragma once

#include "SpeechInput/Audio.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

// Turns one phrase of 16 kHz mono samples into text. The owner keeps one between phrases.
class Recognizer {
public:
    virtual ~Recognizer() = default;

    // Fast enough to be asked for partial phrases while the owner still speaks.
    virtual bool isLive() const = 0;
    // Makes it ready for `text`; returns at once when it already is. Fails with a text for the owner.
    virtual QCoro::Task<void> prepare() = 0;
    // The engine's text, unchanged (may be empty). Fails with a text for the owner.
    virtual QCoro::Task<QString> text(Samples samples) = 0;
};

} // namespace tuvela
