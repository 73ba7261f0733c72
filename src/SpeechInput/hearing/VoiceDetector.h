#pragma once

#include "SpeechInput/Audio.h"

#include <memory>

namespace tuvela {

enum class VoiceEvent { none, speechStart, speechEnd };

// What the detector says of one chunk.
struct VoiceResult {
    VoiceEvent event = VoiceEvent::none;
    float probability = 0; // 0...1
};

// How speech is cut, in seconds.
struct Segmentation {
    double minSpeech = 0.15;
    double minSilence = 0.7;
    double maxSpeech = 14;
    double padding = 0.1;
    double splitThreshold = 0.3;
    double negativeOffset = 0.15;
    double minSilenceAtMaxSpeech = 0.098;
    bool longestSilenceAtMaxSpeech = true;
};

// Whether a stream is asked for each chunk's speech probability. Only the partial phrases use
// it; a stream that need not report it runs its model once per window instead of twice.
enum class Probability { wanted, unwanted };

// The detection state of one stream of audio.
class VoiceStream {
public:
    virtual ~VoiceStream() = default;
    // One chunk of 16 kHz samples; may throw, leaving the state as it was. The probability is 0
    // in a stream opened without it.
    virtual VoiceResult process(const Samples& chunk) = 0;
    // Back to the state of a fresh stream, forgetting what was heard; cheap (the listener calls it
    // for every batch heard while it is deaf).
    virtual void reset() = 0;
};

// A voice-activity detector; serialises its own calls.
class VoiceDetector {
public:
    virtual ~VoiceDetector() = default;
    // A fresh stream state.
    virtual std::unique_ptr<VoiceStream> open(const Segmentation& segmentation, Probability probability) = 0;
};

} // namespace tuvela
