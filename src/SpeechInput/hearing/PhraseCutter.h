#pragma once

#include "SpeechInput/hearing/VoiceDetector.h"

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

// The listener's sizes, in samples.
struct CutterSizes {
    std::size_t chunk = 4096;
    std::size_t preRoll = 8192;
    std::size_t shortest = 6000;  // a phrase must be longer to be delivered at speech end
    std::size_t longest = 960000; // an open phrase longer than this is handed on
    float pause = 0.35f;
};

// One run of phrase cutting: batches in, speech callbacks out, on the caller's thread. Without an
// `onPartial` the detector is not asked for the speech probability, which only partial phrases use.
class PhraseCutter {
public:
    struct Callbacks {
        std::function<void()> onSpeechStart;
        std::function<void(const Samples&, bool paused)> onPartial;
        std::function<void(const Samples&)> onPhrase;
        std::function<void(float)> onLevel;
    };

    PhraseCutter(VoiceDetector& detector, Segmentation segmentation, Callbacks callbacks, CutterSizes sizes = {});

    void take(const Samples& batch);
    // Forgets everything heard: the open phrase goes without a callback.
    void reset();

    static float level(const float* chunk, std::size_t n);

private:
    void chunk(const Samples& chunk);

    VoiceDetector& detector_;
    Segmentation segmentation_;
    Callbacks callbacks_;
    CutterSizes sizes_;
    std::unique_ptr<VoiceStream> stream_;
    Samples unprocessed_;
    Samples preRoll_;
    std::optional<Samples> phrase_;
    int count_ = 0;
    bool paused_ = false;
};

} // namespace tuvela
