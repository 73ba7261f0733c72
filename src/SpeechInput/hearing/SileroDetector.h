#pragma once

#include "SpeechInput/Sherpa.h"
#include "SpeechInput/hearing/VoiceDetector.h"

#include <QString>

namespace tuvela {

// The toolkit's Silero detector. Each stream runs a detector with the segmentation settings for
// speech start and end; a stream asked for the probability runs a second one over the same audio
// while speech goes on, without hysteresis, whose share of speech windows in a chunk stands for
// the chunk's speech probability (the toolkit's C API does not report the probability itself).
class SileroDetector final : public VoiceDetector {
public:
    // Fails with a TuvelaError when the toolkit or the model is missing.
    SileroDetector(std::shared_ptr<const SherpaApi> api, QString model);

    std::unique_ptr<VoiceStream> open(const Segmentation& segmentation, Probability probability) override;

    // The process-wide detector over the installed toolkit, made on first call.
    static std::shared_ptr<VoiceDetector> shared();

    static constexpr float threshold = 0.6f;

private:
    std::shared_ptr<const SherpaApi> api_;
    QByteArray model_;
};

} // namespace tuvela
