/*
 * Reads text aloud with the Supertonic model and returns the result as WAV data; it also installs
 * and removes the model's files. Loading, style lookup and synthesis run on the thread pool under
 * one lock in a shared state, so the engine serves one call at a time. The engine is made on first
 * need and kept until remove() drops it. An install counts only once a trial reading has worked
 * and the "ready" marker is written. Errors thrown on the pool reach the awaiting caller with
 * their own type.
 */
#include "SpeechInput/speaking/Supertonic.h"

#include "Kernel/TuvelaError.h"
#include "SpeechInput/Audio.h"
#include "SpeechInput/Sherpa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStandardPaths>
#include <QtConcurrent>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <cstring>

namespace tuvela {

namespace {

const QString unavailable = QStringLiteral("Голос Supertonic недоступний на цьому комп'ютері");

// The engine of a build without the toolkit's synthesizer.
class MissingEngine final : public SupertonicEngine {
public:
    void load(const QString&) override { throw TuvelaError(unavailable); }
    std::shared_ptr<const SupertonicStyle> style(const QString&, const QString&) override {
        throw TuvelaError(unavailable);
    }
    std::vector<float> synthesize(const QString&, const QString&, const SupertonicStyle&, int, float, float) override {
        throw TuvelaError(unavailable);
    }
    // Nothing is held, so removing the model's files works without the toolkit too.
    void release() override {}
};

// The toolkit's synthesizer (sherpa-onnx). The folder holds its Supertonic files; the voice
// style file carries all ten voices, chosen by speaker number in the order of `voices()`. On
// this platform the models run on the CPU in their 8-bit form.
class SherpaSupertonic final : public SupertonicEngine {
public:
    ~SherpaSupertonic() override { release(); }

    void load(const QString& folder) override {
        if (!api_)
            throw TuvelaError(unavailable);
        const QDir dir(folder);
        std::vector<QByteArray> paths;
        // The order matters: the paths are handed on by position below, so a name moved here would
        // land in another field of the configuration.
        for (const char* name : {"duration_predictor.int8.onnx", "text_encoder.int8.onnx", "vector_estimator.int8.onnx",
                                 "vocoder.int8.onnx", "tts.json", "unicode_indexer.bin", "voice.bin"})
            paths.push_back(QFile::encodeName(dir.filePath(QString::fromLatin1(name))));
        SherpaOnnxOfflineTtsConfig config;
        // A plain C struct: zeroing leaves each option not set below at zero or null rather than
        // at stack garbage.
        std::memset(&config, 0, sizeof config);
        config.model.num_threads = 2;
        config.model.provider = "cpu";
        // These are bare pointers into `paths`, which therefore has to live until the engine has
        // been created.
        config.model.supertonic = {paths[0].constData(), paths[1].constData(), paths[2].constData(),
                                   paths[3].constData(), paths[4].constData(), paths[5].constData(),
                                   paths[6].constData()};
        config.max_num_sentences = 1;
        config.silence_scale = 0.2f;
        tts_ = api_->CreateOfflineTts(&config);
        if (!tts_)
            throw TuvelaError(QStringLiteral("Голос Supertonic не завантажився"));
    }

    std::shared_ptr<const SupertonicStyle> style(const QString& voice, const QString& file) override {
        // The position in voices() is the speaker number: "M1" is at 5, is stored as the text "5",
        // and synthesize() turns it back into 5. An unknown name gives -1 and is refused. The file
        // is only checked for existence, as its content was read by load().
        const qsizetype speaker = SupertonicModel::voices().indexOf(voice);
        if (!QFile::exists(file) || speaker < 0 || (tts_ && speaker >= api_->OfflineTtsNumSpeakers(tts_)))
            throw TuvelaError(QStringLiteral("Голос Supertonic: немає голосу ") + voice);
        return std::make_shared<SupertonicStyle>(SupertonicStyle{voice, QByteArray::number(speaker)});
    }

    std::vector<float> synthesize(const QString& text, const QString& language, const SupertonicStyle& style, int steps,
                                  float speed, float silence) override {
        if (!tts_)
            throw TuvelaError(unavailable);
        const QByteArray utf8 = text.toUtf8();
        // Gives {"lang":"uk"} for Ukrainian. Both this and `utf8` are named locals because the
        // toolkit gets bare pointers into them for the whole call.
        const QByteArray extra = QByteArray::fromStdString(nlohmann::json{{"lang", language.toStdString()}}.dump());
        SherpaOnnxGenerationConfig config;
        std::memset(&config, 0, sizeof config);
        config.silence_scale = silence;
        config.speed = speed;
        config.sid = style.data.toInt();
        config.num_steps = steps;
        config.extra = extra.constData();
        const SherpaOnnxGeneratedAudio* audio =
            api_->OfflineTtsGenerateWithConfig(tts_, utf8.constData(), &config, nullptr, nullptr);
        if (!audio)
            throw TuvelaError(QStringLiteral("Голос Supertonic не зміг прочитати текст"));
        // Copied out before the toolkit's buffer is destroyed; a negative count is taken as no
        // samples.
        std::vector<float> samples(audio->samples, audio->samples + std::max(0, audio->n));
        const int rate = audio->sample_rate;
        api_->DestroyOfflineTtsGeneratedAudio(audio);
        if (rate > 0 && rate != Supertonic::sampleRate) {
            // Linear resampling to the rate the WAV is written at.
            const double step = double(rate) / Supertonic::sampleRate;
            std::vector<float> out;
            // At half the target rate the step is 0.5, so samples {0, 1} become {0, 0.5}. The loop
            // stops before the last sample, which serves only as the right-hand neighbour; that
            // keeps i + 1 in range and makes an input of one sample or none come out empty.
            for (double at = 0; at + 1 < double(samples.size()); at += step) {
                const auto i = std::size_t(at);
                out.push_back(float(samples[i] + (samples[i + 1] - samples[i]) * (at - double(i))));
            }
            samples.swap(out);
        }
        return samples;
    }

    void release() override {
        // May run twice: remove() calls it, then the destructor does. Setting the pointer to null
        // makes the second call do nothing.
        if (tts_)
            api_->DestroyOfflineTts(tts_);
        tts_ = nullptr;
    }

private:
    std::shared_ptr<const SherpaApi> api_ = Sherpa::shared();
    const SherpaOnnxOfflineTts* tts_ = nullptr;
};

// Runs `work` on the thread pool; its error comes back as it was thrown.
template <typename Result, typename Work>
QCoro::Task<Result> offMain(Work work) {
    using Outcome = std::pair<std::optional<Result>, std::exception_ptr>;
    // The task catches everything itself, so the future always carries a plain value: either a
    // result or the exception, never both.
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        try {
            return Outcome(work(), nullptr);
        } catch (...) {
            return Outcome(std::nullopt, std::current_exception());
        }
    });
    Outcome outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    // No exception means the optional is filled, so it can be read without a check.
    Result result = std::move(*outcome.first);
    co_return result;
}

// The caller must hold the state's lock. When load() throws, `manager` stays null and the next
// call starts over with a new engine.
void readyLocked(const QString& folder, std::function<std::unique_ptr<SupertonicEngine>()>& make,
                 std::shared_ptr<SupertonicEngine>& manager) {
    if (manager)
        return;
    std::shared_ptr<SupertonicEngine> engine = make();
    engine->load(folder);
    manager = std::move(engine); // only one that loaded is kept
}

} // namespace

std::unique_ptr<SupertonicEngine> sherpaSupertonicEngine() {
    if (!Sherpa::shared())
        return std::make_unique<MissingEngine>();
    return std::make_unique<SherpaSupertonic>();
}

const QStringList& SupertonicModel::voices() {
    // The order is part of the data: it must follow the speakers in the voice style file, so
    // sorting or inserting names would change who speaks.
    static const QStringList names{"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"};
    return names;
}

SupertonicModel SupertonicModel::standard() {
    SupertonicModel model;
    model.folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/Tuvela/Supertonic");
    // Supertonic 3 (31 languages, Ukrainian among them) in the toolkit's 8-bit form, as the
    // toolkit's makers publish it, at a pinned revision.
    model.hub = QUrl(QStringLiteral("https://huggingface.co/csukuangfj2/sherpa-onnx-supertonic-3-tts-int8-2026-05-11/"
                                    "resolve/cca5a0e6c96e1d2c720986bf7e75fcc81dee3ae4/"));
    // The names must be those that SherpaSupertonic::load opens in the folder. Sizes and checksums
    // belong to the revision in the address above and change together with it.
    model.files = {
        {"duration_predictor.int8.onnx", 3700147, "c3eb91414d5ff8a7a239b7fe9e34e7e2bf8a8140d8375ffb14718b1c639325db"},
        {"text_encoder.int8.onnx", 36416150, "c7befd5ea8c3119769e8a6c1486c4edc6a3bc8365c67621c881bbb774b9902ff"},
        {"vector_estimator.int8.onnx", 78400833, "20cd86fa5c6effedfda0e7cffe5b0569ca401c440a0c3a1d72bf39286c0db3fd"},
        {"vocoder.int8.onnx", 25991073, "e923d60f53f95eb1ce235f1dc33ec56d9c057823c96fa6f8acf98f32b0da6152"},
        {"tts.json", 8253, "42078d3aef1cd43ab43021f3c54f47d2d75ceb4e75f627f118890128b06a0d09"},
        {"unicode_indexer.bin", 262144, "8402ca48e5189a8950138580b0fff64db6f072f24ac07cd54ba8b2fbb9883b30"},
        {"voice.bin", 517168, "67d5209b0ee8ce6c74105ffbe12fe6a7628aea3b4ba2fcb308a4a67938a93ce8"},
    };
    return model;
}

Supertonic::Supertonic(SupertonicModel model, std::function<std::unique_ptr<SupertonicEngine>()> makeEngine,
                       QNetworkAccessManager* network)
    : model_(std::move(model)), network_(network), state_(std::make_shared<State>()) {
    // The state is shared with the pool tasks, which hold their own reference to it and do not
    // touch this object.
    state_->makeEngine = makeEngine ? std::move(makeEngine) : &sherpaSupertonicEngine;
}

Supertonic& Supertonic::shared() {
    // Never deleted. The coroutines below use members after they resume, so an instance has to
    // outlive them.
    static Supertonic* voice = new Supertonic();
    return *voice;
}

// Looks at the marker alone. install() writes it last, so a download that broke off does not count
// as installed.
bool Supertonic::isHere() const { return QFileInfo(QDir(model_.folder).filePath("ready")).isFile(); }

QCoro::Task<void> Supertonic::install(std::function<void(double)> progress) {
    if (!QDir().mkpath(model_.folder))
        throw TuvelaError(QStringLiteral("Не вдалося створити теку для голосу: перевір, чи можна писати в ") + model_.folder);
    if (model_.files.isEmpty())
        throw TuvelaError(unavailable);
    auto report = [progress](double f) {
        if (progress)
            progress(f);
    };
    const QList<ModelFile> files = model_.files;
    // The download fills the first 95 percent: half of it reports 0.475. The rest is left for the
    // trial reading and the marker.
    std::function<void(double)> downloading = [report](double f) { report(f * 0.95); };
    co_await fetchModelFiles(model_.hub, model_.folder, files, downloading, network_);
    // All ten styles are in the one style file, fetched with the models: nothing more to fetch.
    QByteArray spoken = co_await read(QStringLiteral("Привіт"), QStringLiteral("F1"), QStringLiteral("uk"));
    Q_UNUSED(spoken);
    // Reached only when the trial reading loaded the engine and produced sound; had it thrown, no
    // marker would be written. The file stays empty, as only its existence counts.
    QFile marker(QDir(model_.folder).filePath("ready"));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TuvelaError(QStringLiteral("Не вдалося записати голос на диск: перевір, чи є місце"));
    marker.close();
    report(1.0);
}

QCoro::Task<void> Supertonic::remove() {
    auto state = state_;
    // Waits for a reading under way: the engine is freed only between calls.
    auto work = [state] {
        std::lock_guard guard(state->lock);
        if (state->manager)
            state->manager->release();
        state->manager = nullptr;
        state->styles.clear();
        // offMain keeps the result in an optional, which cannot hold void, so work without a
        // result returns a dummy value.
        return true;
    };
    co_await offMain<bool>(std::move(work));
    // Comes after the engine has let go of the files. The marker goes with the folder, so isHere()
    // turns false.
    QDir(model_.folder).removeRecursively();
}

QCoro::Task<void> Supertonic::prepare() {
    auto state = state_;
    const QString folder = model_.folder;
    auto work = [state, folder] {
        std::lock_guard guard(state->lock);
        // Returns at once when an engine is already loaded, so calling prepare() ahead of time
        // just spares the first reading the wait.
        readyLocked(folder, state->makeEngine, state->manager);
        return true;
    };
    co_await offMain<bool>(std::move(work));
}

QCoro::Task<QByteArray> Supertonic::sample(QString text, QString voice) {
    QByteArray wav = co_await read(std::move(text), std::move(voice), QStringLiteral("uk"));
    co_return wav;
}

// The strings are taken by value, so they live in the coroutine and remain valid after it
// suspends, when the caller's own may be gone.
QCoro::Task<QByteArray> Supertonic::read(QString text, QString voice, QString language) {
    co_await prepare();
    auto state = state_;
    std::shared_ptr<const SupertonicStyle> style;
    {
        std::lock_guard guard(state->lock);
        style = state->styles.value(voice);
    }
    if (!style) {
        const QString upper = voice.toUpper();
        // "m3" is read by M3, and a name not in the list, such as "Anna", falls back to F1.
        const QString name = SupertonicModel::voices().contains(upper) ? upper : QStringLiteral("F1");
        const QString path = QDir(model_.folder).filePath(model_.style);
        if (!QFileInfo(path).isFile())
            throw TuvelaError(unavailable);
        const QString folder = model_.folder;
        auto load = [state, folder, name, path, voice] {
            std::lock_guard guard(state->lock);
            readyLocked(folder, state->makeEngine, state->manager);
            std::shared_ptr<const SupertonicStyle> loaded = state->manager->style(name, path);
            // Stored under the name as it was asked for, not the corrected one, so the next lookup
            // with the same spelling finds it.
            state->styles.insert(voice, loaded);
            return loaded;
        };
        style = co_await offMain<std::shared_ptr<const SupertonicStyle>>(std::move(load));
    }
    const QString folder = model_.folder;
    // Holds its own reference to the style, which stays valid even if remove() clears the cache
    // before this runs.
    auto speak = [state, folder, text, language, style] {
        std::lock_guard guard(state->lock);
        // Checked again because the lock was free between the steps: a remove() in that gap may
        // have dropped the engine.
        readyLocked(folder, state->makeEngine, state->manager);
        // Eight steps, a speed of 1.05 and a silence scale of 0.05 apply to all voices and
        // languages.
        return state->manager->synthesize(text, language, *style, 8, 1.05f, 0.05f);
    };
    std::vector<float> samples = co_await offMain<std::vector<float>>(std::move(speak));
    // The header states this fixed rate, so an engine has to deliver its samples at it;
    // SherpaSupertonic resamples when the toolkit's rate differs.
    QByteArray wav = Audio::wav(Samples(samples.begin(), samples.end()), sampleRate);
    co_return wav;
}

} // namespace tuvela
