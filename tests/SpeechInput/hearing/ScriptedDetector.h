#pragma once

#include "SpeechInput/hearing/VoiceDetector.h"

#include <deque>
#include <mutex>
#include <stdexcept>

namespace tuvela::test {

// A detector that answers each chunk from a script (speech probability 1 and no event once
// the script runs out); a chunk whose scripted probability is negative fails.
class ScriptedDetector final : public VoiceDetector {
public:
    struct Step {
        VoiceEvent event = VoiceEvent::none;
        float probability = 1.0f;
    };

    void script(std::initializer_list<Step> steps) {
        std::lock_guard guard(lock);
        for (const Step& s : steps)
            steps_.push_back(s);
    }
    void repeat(Step step, int times) {
        std::lock_guard guard(lock);
        for (int i = 0; i < times; ++i)
            steps_.push_back(step);
    }
    int calls() const {
        std::lock_guard guard(lock);
        return calls_;
    }
    int opened() const {
        std::lock_guard guard(lock);
        return opened_;
    }
    int resets() const {
        std::lock_guard guard(lock);
        return resets_;
    }
    Segmentation last;
    Probability lastProbability = Probability::wanted;

    std::unique_ptr<VoiceStream> open(const Segmentation& segmentation, Probability probability) override {
        std::lock_guard guard(lock);
        ++opened_;
        last = segmentation;
        lastProbability = probability;
        return std::make_unique<Stream>(*this);
    }

private:
    struct Stream final : VoiceStream {
        explicit Stream(ScriptedDetector& d) : detector(d) {}
        VoiceResult process(const Samples& chunk) override {
            std::lock_guard guard(detector.lock);
            ++detector.calls_;
            if (chunk.size() != 4096)
                throw std::logic_error("chunk of the wrong size");
            Step step;
            if (!detector.steps_.empty()) {
                step = detector.steps_.front();
                detector.steps_.pop_front();
            }
            if (step.probability < 0)
                throw std::runtime_error("detector failed");
            return {step.event, step.probability};
        }
        void reset() override {
            std::lock_guard guard(detector.lock);
            ++detector.resets_;
        }
        ScriptedDetector& detector;
    };

    mutable std::mutex lock;
    std::deque<Step> steps_;
    int calls_ = 0;
    int opened_ = 0;
    int resets_ = 0;
};

} // namespace tuvela::test
