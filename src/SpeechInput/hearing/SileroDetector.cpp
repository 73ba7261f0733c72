#include "SpeechInput/hearing/SileroDetector.h"

#include "Kernel/TuvelaError.h"

#include <QFile>

#include <mutex>

namespace tuvela {

namespace {

constexpr int window = 512;

const SherpaOnnxVoiceActivityDetector* make(const SherpaApi& api, const QByteArray& model, float minSilence,
                                            float minSpeech, float maxSpeech, float buffered) {
    SherpaOnnxVadModelConfig config{};
    config.silero_vad.model = model.constData();
    config.silero_vad.threshold = SileroDetector::threshold;
    config.silero_vad.min_silence_duration = minSilence;
    config.silero_vad.min_speech_duration = minSpeech;
    config.silero_vad.window_size = window;
    config.silero_vad.max_speech_duration = maxSpeech;
    config.sample_rate = Audio::rate;
    config.num_threads = 1;
    config.provider = "cpu";
    config.debug = 0;
    return api.CreateVoiceActivityDetector(&config, buffered);
}

// Room for a minute of unbroken speech before the listener hands the phrase on.
constexpr float phraseRoom = 90.0f;
// The probing detector is emptied after every chunk: a few seconds of room (the toolkit grows it,
// keeping what it holds, in the rare stretch of speech without a pause).
constexpr float probeRoom = 4.0f;

class SileroStream final : public VoiceStream {
public:
    SileroStream(std::shared_ptr<const SherpaApi> api, const QByteArray& model, const Segmentation& s,
                 Probability probability)
        : api_(std::move(api)) {
        cutter_ = make(*api_, model, float(s.minSilence), float(s.minSpeech), float(s.maxSpeech), phraseRoom);
        if (probability == Probability::wanted)
            raw_ = make(*api_, model, 0.0f, 0.0f, 1000.0f, probeRoom);
        if (!cutter_ || (probability == Probability::wanted && !raw_)) {
            destroy(); // the one that was made
            throw TuvelaError(QStringLiteral("Не вдалося запустити розпізнавання голосу"));
        }
    }
    ~SileroStream() override { destroy(); }

    VoiceResult process(const Samples& chunk) override {
        int windows = 0;
        int speech = 0;
        VoiceResult result;
        // Both detectors are fed one window at a time: given a whole chunk, the toolkit counts the
        // chunk as speech when any of its windows is, so the end of speech came a chunk late.
        // The probing detector runs only while speech goes on, and only in a stream asked for the
        // probability: it counts for an open phrase's partial hand-over alone, and it doubles the
        // model's work.
        for (std::size_t at = 0; at < chunk.size(); at += window) {
            const int n = int(std::min<std::size_t>(window, chunk.size() - at));
            if (speaking_ && raw_) {
                api_->VoiceActivityDetectorAcceptWaveform(raw_, chunk.data() + at, n);
                ++windows;
                if (api_->VoiceActivityDetectorDetected(raw_))
                    ++speech;
            }
            api_->VoiceActivityDetectorAcceptWaveform(cutter_, chunk.data() + at, n);
            bool ended = false;
            while (!api_->VoiceActivityDetectorEmpty(cutter_)) {
                api_->VoiceActivityDetectorPop(cutter_);
                ended = true;
            }
            const bool detected = api_->VoiceActivityDetectorDetected(cutter_) != 0;
            // One event a chunk: a start and an end within one chunk are told in this and the next.
            if (result.event != VoiceEvent::none)
                continue;
            if (!speaking_ && detected) {
                speaking_ = true;
                result.event = VoiceEvent::speechStart;
            } else if (speaking_ && (!detected || ended)) {
                speaking_ = false;
                result.event = VoiceEvent::speechEnd;
                if (raw_)
                    api_->VoiceActivityDetectorReset(raw_);
            }
        }
        while (raw_ && !api_->VoiceActivityDetectorEmpty(raw_))
            api_->VoiceActivityDetectorPop(raw_);
        result.probability = windows ? float(speech) / float(windows) : 0.0f;
        return result;
    }

    // The toolkit's own reset: microseconds, where a new detector takes tens of milliseconds.
    void reset() override {
        api_->VoiceActivityDetectorReset(cutter_);
        if (raw_)
            api_->VoiceActivityDetectorReset(raw_);
        speaking_ = false;
    }

private:
    void destroy() {
        if (cutter_)
            api_->DestroyVoiceActivityDetector(cutter_);
        if (raw_)
            api_->DestroyVoiceActivityDetector(raw_);
    }

    std::shared_ptr<const SherpaApi> api_;
    const SherpaOnnxVoiceActivityDetector* cutter_ = nullptr;
    const SherpaOnnxVoiceActivityDetector* raw_ = nullptr;
    bool speaking_ = false;
};

} // namespace

SileroDetector::SileroDetector(std::shared_ptr<const SherpaApi> api, QString model)
    : api_(std::move(api)), model_(QFile::encodeName(model)) {
    if (!api_ || !QFile::exists(model))
        throw TuvelaError(QStringLiteral("Розпізнавання голосу не встановлено на цьому комп'ютері"));
}

std::unique_ptr<VoiceStream> SileroDetector::open(const Segmentation& segmentation, Probability probability) {
    return std::make_unique<SileroStream>(api_, model_, segmentation, probability);
}

std::shared_ptr<VoiceDetector> SileroDetector::shared() {
    static std::mutex lock;
    static std::shared_ptr<VoiceDetector> detector;
    std::lock_guard guard(lock);
    if (!detector)
        detector = std::make_shared<SileroDetector>(Sherpa::shared(), SherpaPlace::standard().vadModel());
    return detector;
}

} // namespace tuvela
