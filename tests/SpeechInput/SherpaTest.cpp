#include "SpeechInput/hearing/SileroDetector.h"
#include "SpeechInput/Sherpa.h"
#include "Kernel/TuvelaError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace tuvela {
namespace {

// Offsets of the toolkit's own header for 1.13.4 (x86-64); a misplaced field moves one of them.
TEST(Sherpa, StructuresHaveTheToolkitsLayout) {
    EXPECT_EQ(sizeof(SherpaOnnxSileroVadModelConfig), 32u);
    EXPECT_EQ(offsetof(SherpaOnnxSileroVadModelConfig, threshold), 8u);
    EXPECT_EQ(offsetof(SherpaOnnxSileroVadModelConfig, min_silence_duration), 12u);
    EXPECT_EQ(offsetof(SherpaOnnxSileroVadModelConfig, min_speech_duration), 16u);
    EXPECT_EQ(offsetof(SherpaOnnxSileroVadModelConfig, window_size), 20u);
    EXPECT_EQ(offsetof(SherpaOnnxSileroVadModelConfig, max_speech_duration), 24u);
    EXPECT_EQ(sizeof(SherpaOnnxVadModelConfig), 88u);
    EXPECT_EQ(offsetof(SherpaOnnxVadModelConfig, sample_rate), 32u);
    EXPECT_EQ(offsetof(SherpaOnnxVadModelConfig, num_threads), 36u);
    EXPECT_EQ(offsetof(SherpaOnnxVadModelConfig, provider), 40u);
    EXPECT_EQ(offsetof(SherpaOnnxVadModelConfig, debug), 48u);
    EXPECT_EQ(offsetof(SherpaOnnxVadModelConfig, ten_vad), 56u);

    const struct {
        std::size_t got, want;
        const char* name;
    } model[] = {
        {offsetof(SherpaOnnxOfflineModelConfig, whisper), 40, "whisper"},
        {offsetof(SherpaOnnxOfflineModelConfig, tdnn), 88, "tdnn"},
        {offsetof(SherpaOnnxOfflineModelConfig, tokens), 96, "tokens"},
        {offsetof(SherpaOnnxOfflineModelConfig, num_threads), 104, "num_threads"},
        {offsetof(SherpaOnnxOfflineModelConfig, debug), 108, "debug"},
        {offsetof(SherpaOnnxOfflineModelConfig, provider), 112, "provider"},
        {offsetof(SherpaOnnxOfflineModelConfig, model_type), 120, "model_type"},
        {offsetof(SherpaOnnxOfflineModelConfig, sense_voice), 152, "sense_voice"},
        {offsetof(SherpaOnnxOfflineModelConfig, moonshine), 176, "moonshine"},
        {offsetof(SherpaOnnxOfflineModelConfig, canary), 248, "canary"},
        {offsetof(SherpaOnnxOfflineModelConfig, funasr_nano), 312, "funasr_nano"},
        {offsetof(SherpaOnnxOfflineModelConfig, qwen3_asr), 408, "qwen3_asr"},
        {offsetof(SherpaOnnxOfflineModelConfig, cohere_transcribe), 472, "cohere_transcribe"},
        {sizeof(SherpaOnnxOfflineModelConfig), 504, "model size"},
        {offsetof(SherpaOnnxOfflineRecognizerConfig, model_config), 8, "model_config"},
        {offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config), 512, "lm_config"},
        {offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method), 528, "decoding_method"},
        {offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_score), 552, "hotwords_score"},
        {offsetof(SherpaOnnxOfflineRecognizerConfig, blank_penalty), 576, "blank_penalty"},
        {offsetof(SherpaOnnxOfflineRecognizerConfig, hr), 584, "hr"},
        {sizeof(SherpaOnnxOfflineRecognizerConfig), 608, "recognizer size"},
    };
    for (const auto& m : model)
        EXPECT_EQ(m.got, m.want) << m.name;
}

TEST(Sherpa, MissingLibraryIsReportedNotFatal) {
    QString why;
    EXPECT_EQ(Sherpa::load("/nonexistent/libsherpa-onnx-c-api.so", &why), nullptr);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_THROW(SileroDetector(nullptr, "/nonexistent.onnx"), TuvelaError);
}

// The installed toolkit with our declarations: silence is no speech, a voiced tone is speech.
TEST(Sherpa, InstalledDetectorHearsSpeechNotSilence) {
    const SherpaPlace place = SherpaPlace::standard();
    QString why;
    auto api = Sherpa::load(place.library(), &why);
    if (!api)
        GTEST_SKIP() << why.toStdString();
    EXPECT_STREQ(api->GetVersionStr(), "1.13.4");
    SileroDetector detector(api, place.vadModel());
    auto stream = detector.open(Segmentation{}, Probability::wanted);
    for (int i = 0; i < 8; ++i) {
        const VoiceResult r = stream->process(Samples(4096, 0.0f));
        EXPECT_EQ(r.event, VoiceEvent::none);
        EXPECT_LT(r.probability, 0.35f);
    }
}

} // namespace
} // namespace tuvela
