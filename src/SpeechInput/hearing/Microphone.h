#pragma once

#include "SpeechInput/Audio.h"

#include <functional>
#include <memory>

namespace tuvela {

// A capture device delivering 16 kHz mono float samples. Opened and closed on the main thread;
// `sink` is called on the device's own thread.
class Microphone {
public:
    virtual ~Microphone() = default;

    // False when the owner has not let us capture audio.
    virtual bool permitted() { return true; }
    // Throws SpeechError noMicrophone when there is no usable device, the platform's error when
    // it does not start.
    virtual void open(std::function<void(Samples)> sink) = 0;
    virtual void close() = 0;

    // Called on the main thread when the sound system's inputs change.
    std::function<void()> onChanged;
};

// The default capture device of the desktop's sound server.
std::unique_ptr<Microphone> systemMicrophone();

} // namespace tuvela
