#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// Our own declarations of the few parts of the on-device speech toolkit's C API (sherpa-onnx
// 1.13.4) that we call. The library is opened at run time, so the program runs without it.
// Field order and types follow that version exactly; tests pin the offsets.
extern "C" {

struct SherpaOnnxSileroVadModelConfig {
    const char* model;
    float threshold;
    float min_silence_duration;
    float min_speech_duration;
    int32_t window_size;
    float max_speech_duration;
};

struct SherpaOnnxTenVadModelConfig {
    const char* model;
    float threshold;
    float min_silence_duration;
    float min_speech_duration;
    int32_t window_size;
    float max_speech_duration;
};

struct SherpaOnnxVadModelConfig {
    SherpaOnnxSileroVadModelConfig silero_vad;
    int32_t sample_rate;
    int32_t num_threads;
    const char* provider;
    int32_t debug;
    SherpaOnnxTenVadModelConfig ten_vad;
};

struct SherpaOnnxSpeechSegment {
    int32_t start;
    float* samples;
    int32_t n;
};

struct SherpaOnnxFeatureConfig {
    int32_t sample_rate;
    int32_t feature_dim;
};

struct SherpaOnnxOfflineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};
struct SherpaOnnxOfflineOneModelConfig {
    const char* model;
};
struct SherpaOnnxOfflineWhisperModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
};
struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char* model;
    const char* language;
    int32_t use_itn;
};
struct SherpaOnnxOfflineMoonshineModelConfig {
    const char* preprocessor;
    const char* encoder;
    const char* uncached_decoder;
    const char* cached_decoder;
    const char* merged_decoder;
};
struct SherpaOnnxOfflineTwoModelConfig {
    const char* encoder;
    const char* decoder;
};
struct SherpaOnnxOfflineCanaryModelConfig {
    const char* encoder;
    const char* decoder;
    const char* src_lang;
    const char* tgt_lang;
    int32_t use_pnc;
};
struct SherpaOnnxOfflineFunASRNanoModelConfig {
    const char* encoder_adaptor;
    const char* llm;
    const char* embedding;
    const char* tokenizer;
    const char* system_prompt;
    const char* user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* language;
    int32_t itn;
    const char* hotwords;
};
struct SherpaOnnxOfflineQwen3ASRModelConfig {
    const char* conv_frontend;
    const char* encoder;
    const char* decoder;
    const char* tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* hotwords;
};
struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    int32_t use_punct;
    int32_t use_itn;
};

struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineOneModelConfig paraformer;
    SherpaOnnxOfflineOneModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineOneModelConfig tdnn;
    const char* tokens;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* telespeech_ctc;
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineTwoModelConfig fire_red_asr;
    SherpaOnnxOfflineOneModelConfig dolphin;
    SherpaOnnxOfflineOneModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineOneModelConfig wenet_ctc;
    SherpaOnnxOfflineOneModelConfig omnilingual;
    SherpaOnnxOfflineOneModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineOneModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

struct SherpaOnnxOfflineLMConfig {
    const char* model;
    float scale;
};

struct SherpaOnnxHomophoneReplacerConfig {
    const char* dict_dir;
    const char* lexicon;
    const char* rule_fsts;
};

struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;
    const char* decoding_method;
    int32_t max_active_paths;
    const char* hotwords_file;
    float hotwords_score;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
};

// Only the leading field is read; the rest of the result is the library's.
struct SherpaOnnxOfflineRecognizerResult {
    const char* text;
};

struct SherpaOnnxVoiceActivityDetector;
struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

// Text to speech. Checked against the library of this version: it prints back every field.
struct SherpaOnnxOfflineTtsVitsModelConfig {
    const char* model;
    const char* lexicon;
    const char* tokens;
    const char* data_dir;
    float noise_scale;
    float noise_scale_w;
    float length_scale;
    const char* dict_dir;
};
struct SherpaOnnxOfflineTtsMatchaModelConfig {
    const char* acoustic_model;
    const char* vocoder;
    const char* lexicon;
    const char* tokens;
    const char* data_dir;
    float noise_scale;
    float length_scale;
    const char* dict_dir;
};
struct SherpaOnnxOfflineTtsKokoroModelConfig {
    const char* model;
    const char* voices;
    const char* tokens;
    const char* data_dir;
    float length_scale;
    const char* dict_dir;
    const char* lexicon;
    const char* lang;
};
struct SherpaOnnxOfflineTtsKittenModelConfig {
    const char* model;
    const char* voices;
    const char* tokens;
    const char* data_dir;
    float length_scale;
};
struct SherpaOnnxOfflineTtsZipvoiceModelConfig {
    const char* tokens;
    const char* encoder;
    const char* decoder;
    const char* vocoder;
    const char* data_dir;
    const char* lexicon;
    float feat_scale;
    float t_shift;
    float target_rms;
    float guidance_scale;
};
struct SherpaOnnxOfflineTtsPocketModelConfig {
    const char* lm_flow;
    const char* lm_main;
    const char* encoder;
    const char* decoder;
    const char* text_conditioner;
    const char* vocab_json;
    const char* token_scores_json;
    int32_t voice_embedding_cache_capacity;
};
struct SherpaOnnxOfflineTtsSupertonicModelConfig {
    const char* duration_predictor;
    const char* text_encoder;
    const char* vector_estimator;
    const char* vocoder;
    const char* tts_json;
    const char* unicode_indexer;
    const char* voice_style;
};
struct SherpaOnnxOfflineTtsModelConfig {
    SherpaOnnxOfflineTtsVitsModelConfig vits;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
    SherpaOnnxOfflineTtsMatchaModelConfig matcha;
    SherpaOnnxOfflineTtsKokoroModelConfig kokoro;
    SherpaOnnxOfflineTtsKittenModelConfig kitten;
    SherpaOnnxOfflineTtsZipvoiceModelConfig zipvoice;
    SherpaOnnxOfflineTtsPocketModelConfig pocket;
    SherpaOnnxOfflineTtsSupertonicModelConfig supertonic;
};
struct SherpaOnnxOfflineTtsConfig {
    SherpaOnnxOfflineTtsModelConfig model;
    const char* rule_fsts;
    int32_t max_num_sentences;
    const char* rule_fars;
    float silence_scale;
};
struct SherpaOnnxGeneratedAudio {
    const float* samples;
    int32_t n;
    int32_t sample_rate;
};
struct SherpaOnnxGenerationConfig {
    float silence_scale;
    float speed;
    int32_t sid;
    const float* reference_audio;
    int32_t reference_audio_len;
    int32_t reference_sample_rate;
    const char* reference_text;
    int32_t num_steps;
    const char* extra;
};
typedef int32_t (*SherpaOnnxGeneratedAudioProgressCallbackWithArg)(const float* samples, int32_t n, float p,
                                                                    void* arg);
struct SherpaOnnxOfflineTts;

} // extern "C"

namespace tuvela {

// The toolkit's functions, resolved once from the library. Add a member and one line in
// `Sherpa::load` for each function another part needs.
struct SherpaApi {
    const char* (*GetVersionStr)() = nullptr;

    const SherpaOnnxVoiceActivityDetector* (*CreateVoiceActivityDetector)(const SherpaOnnxVadModelConfig*,
                                                                          float bufferSeconds) = nullptr;
    void (*DestroyVoiceActivityDetector)(const SherpaOnnxVoiceActivityDetector*) = nullptr;
    void (*VoiceActivityDetectorAcceptWaveform)(const SherpaOnnxVoiceActivityDetector*, const float*, int32_t) = nullptr;
    int32_t (*VoiceActivityDetectorEmpty)(const SherpaOnnxVoiceActivityDetector*) = nullptr;
    int32_t (*VoiceActivityDetectorDetected)(const SherpaOnnxVoiceActivityDetector*) = nullptr;
    void (*VoiceActivityDetectorPop)(const SherpaOnnxVoiceActivityDetector*) = nullptr;
    void (*VoiceActivityDetectorClear)(const SherpaOnnxVoiceActivityDetector*) = nullptr;
    void (*VoiceActivityDetectorReset)(const SherpaOnnxVoiceActivityDetector*) = nullptr;

    const SherpaOnnxOfflineRecognizer* (*CreateOfflineRecognizer)(const SherpaOnnxOfflineRecognizerConfig*) = nullptr;
    void (*DestroyOfflineRecognizer)(const SherpaOnnxOfflineRecognizer*) = nullptr;
    const SherpaOnnxOfflineStream* (*CreateOfflineStream)(const SherpaOnnxOfflineRecognizer*) = nullptr;
    void (*DestroyOfflineStream)(const SherpaOnnxOfflineStream*) = nullptr;
    void (*AcceptWaveformOffline)(const SherpaOnnxOfflineStream*, int32_t rate, const float*, int32_t n) = nullptr;
    void (*DecodeOfflineStream)(const SherpaOnnxOfflineRecognizer*, const SherpaOnnxOfflineStream*) = nullptr;
    const SherpaOnnxOfflineRecognizerResult* (*GetOfflineStreamResult)(const SherpaOnnxOfflineStream*) = nullptr;
    void (*DestroyOfflineRecognizerResult)(const SherpaOnnxOfflineRecognizerResult*) = nullptr;

    const SherpaOnnxOfflineTts* (*CreateOfflineTts)(const SherpaOnnxOfflineTtsConfig*) = nullptr;
    void (*DestroyOfflineTts)(const SherpaOnnxOfflineTts*) = nullptr;
    int32_t (*OfflineTtsNumSpeakers)(const SherpaOnnxOfflineTts*) = nullptr;
    const SherpaOnnxGeneratedAudio* (*OfflineTtsGenerateWithConfig)(const SherpaOnnxOfflineTts*, const char* text,
                                                                   const SherpaOnnxGenerationConfig*,
                                                                   SherpaOnnxGeneratedAudioProgressCallbackWithArg,
                                                                   void* arg) = nullptr;
    void (*DestroyOfflineTtsGeneratedAudio)(const SherpaOnnxGeneratedAudio*) = nullptr;
};

// Where the toolkit and its voice-activity model are. An installed program carries them in its own
// folder (lib/speech beside bin/, found from where the program runs); a program run from its build
// tree uses the source tree's .deps/npm, where scripts/deps.sh puts them. The setting
// `TUVELA_SPEECH_DEPS` names another folder of the .deps/npm layout.
struct SherpaPlace {
    QString libraryFile;
    QString vadFile;

    static SherpaPlace standard();
    // scripts/deps.sh's layout: the npm package under node_modules, the model beside it.
    static SherpaPlace deps(const QString& folder);
    // An install folder's: both files in lib/speech.
    static SherpaPlace installed(const QString& bundle);
    QString library() const { return libraryFile; }
    QString vadModel() const { return vadFile; }
};

class Sherpa {
public:
    // The toolkit of the standard place, opened on first use; none when it is missing or is not
    // the pinned version (the on-device kinds then report themselves unavailable).
    static std::shared_ptr<const SherpaApi> shared();
    // One line for the log about `shared`: the version and the file it came from, or why there is
    // none.
    static QString status();
    // Opens a library file. None, with `why` set, when it cannot be opened or lacks a function.
    static std::shared_ptr<const SherpaApi> load(const QString& path, QString* why = nullptr);

    static constexpr const char* version = "1.13.4";
};

} // namespace tuvela
