#include "SpeechInput/hearing/PhraseCutter.h"

#include <cmath>

namespace tuvela {

PhraseCutter::PhraseCutter(VoiceDetector& detector, Segmentation segmentation, Callbacks callbacks, CutterSizes sizes)
    : detector_(detector), segmentation_(segmentation), callbacks_(std::move(callbacks)), sizes_(sizes),
      stream_(detector_.open(segmentation_, callbacks_.onPartial ? Probability::wanted : Probability::unwanted)) {}

float PhraseCutter::level(const float* chunk, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(chunk[i]) * double(chunk[i]);
    return n ? float(std::sqrt(sum / double(n))) : 0.0f;
}

void PhraseCutter::reset() {
    stream_->reset();
    phrase_.reset();
    preRoll_.clear();
    unprocessed_.clear();
}

void PhraseCutter::take(const Samples& batch) {
    unprocessed_.insert(unprocessed_.end(), batch.begin(), batch.end());
    std::size_t at = 0;
    while (unprocessed_.size() - at >= sizes_.chunk) {
        chunk(Samples(unprocessed_.begin() + std::ptrdiff_t(at), unprocessed_.begin() + std::ptrdiff_t(at + sizes_.chunk)));
        at += sizes_.chunk;
    }
    unprocessed_.erase(unprocessed_.begin(), unprocessed_.begin() + std::ptrdiff_t(at));
}

void PhraseCutter::chunk(const Samples& chunk) {
    if (callbacks_.onLevel)
        callbacks_.onLevel(level(chunk.data(), chunk.size()));
    VoiceResult result;
    try {
        result = stream_->process(chunk);
    } catch (...) {
        return; // the chunk is dropped; listening goes on
    }
    if (phrase_) {
        phrase_->insert(phrase_->end(), chunk.begin(), chunk.end());
    } else {
        preRoll_.insert(preRoll_.end(), chunk.begin(), chunk.end());
        if (preRoll_.size() > sizes_.preRoll)
            preRoll_.erase(preRoll_.begin(), preRoll_.end() - std::ptrdiff_t(sizes_.preRoll));
    }
    switch (result.event) {
    case VoiceEvent::none:
        if (phrase_) {
            ++count_;
            if (result.probability < sizes_.pause) {
                if (!paused_ && callbacks_.onPartial)
                    callbacks_.onPartial(*phrase_, true);
                paused_ = true;
            } else {
                if (count_ % 2 == 0 && callbacks_.onPartial)
                    callbacks_.onPartial(*phrase_, false);
                paused_ = false;
            }
        }
        break;
    case VoiceEvent::speechStart:
        if (!phrase_) {
            if (callbacks_.onSpeechStart)
                callbacks_.onSpeechStart();
            phrase_ = std::move(preRoll_);
            preRoll_.clear();
            count_ = 0;
            paused_ = false;
        }
        break;
    case VoiceEvent::speechEnd:
        if (phrase_) {
            if (phrase_->size() > sizes_.shortest && callbacks_.onPhrase)
                callbacks_.onPhrase(*phrase_);
            phrase_.reset();
        }
        return;
    }
    if (phrase_ && phrase_->size() > sizes_.longest) {
        if (callbacks_.onPhrase)
            callbacks_.onPhrase(*phrase_);
        phrase_->clear();
    }
}

} // namespace tuvela
