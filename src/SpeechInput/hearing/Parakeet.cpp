#include "SpeechInput/hearing/Parakeet.h"

#include "Kernel/TuvelaError.h"
#include "SpeechInput/ModelFiles.h"
#include "SpeechInput/Sherpa.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace tuvela {

namespace {

const QString notInstalled = QStringLiteral("Розпізнавання мови ще не завантажено, воно в налаштуваннях");

class SherpaParakeet final : public ParakeetEngine {
public:
    ~SherpaParakeet() override {
        if (recognizer_)
            api_->DestroyOfflineRecognizer(recognizer_);
    }

    void load(const ParakeetModel& model) override {
        api_ = Sherpa::shared();
        if (!api_)
            throw TuvelaError(QStringLiteral("Розпізнавання мови недоступне на цьому комп'ютері"));
        const QByteArray encoder = QFile::encodeName(model.path("encoder.int8.onnx"));
        const QByteArray decoder = QFile::encodeName(model.path("decoder.int8.onnx"));
        const QByteArray joiner = QFile::encodeName(model.path("joiner.int8.onnx"));
        const QByteArray tokens = QFile::encodeName(model.path("tokens.txt"));
        // Zeroed room behind the structure: fields a later toolkit adds at its end read as unset.
        struct Padded {
            SherpaOnnxOfflineRecognizerConfig config;
            char spare[512];
        } padded{};
        SherpaOnnxOfflineRecognizerConfig& config = padded.config;
        config.feat_config.sample_rate = Audio::rate;
        config.feat_config.feature_dim = 80;
        config.model_config.transducer.encoder = encoder.constData();
        config.model_config.transducer.decoder = decoder.constData();
        config.model_config.transducer.joiner = joiner.constData();
        config.model_config.tokens = tokens.constData();
        config.model_config.num_threads = 2;
        config.model_config.provider = "cpu";
        config.model_config.model_type = "nemo_transducer";
        config.decoding_method = "greedy_search";
        recognizer_ = api_->CreateOfflineRecognizer(&config);
        if (!recognizer_)
            throw TuvelaError(QStringLiteral("Не вдалося завантажити розпізнавання мови"));
    }

    QString transcribe(const Samples& samples) override {
        const SherpaOnnxOfflineStream* stream = api_->CreateOfflineStream(recognizer_);
        api_->AcceptWaveformOffline(stream, Audio::rate, samples.data(), int32_t(samples.size()));
        api_->DecodeOfflineStream(recognizer_, stream);
        const SherpaOnnxOfflineRecognizerResult* result = api_->GetOfflineStreamResult(stream);
        QString text = result && result->text ? QString::fromUtf8(result->text) : QString();
        if (result)
            api_->DestroyOfflineRecognizerResult(result);
        api_->DestroyOfflineStream(stream);
        return text;
    }

private:
    std::shared_ptr<const SherpaApi> api_;
    const SherpaOnnxOfflineRecognizer* recognizer_ = nullptr;
};

} // namespace

std::unique_ptr<ParakeetEngine> sherpaParakeetEngine() { return std::make_unique<SherpaParakeet>(); }

ParakeetModel ParakeetModel::standard() {
    ParakeetModel model;
    model.hub = QUrl(QStringLiteral("https://huggingface.co/csukuangfj/sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8/"
                                    "resolve/2bda32ec70b097a55adaa07d9a7173915b43cc78/"));
    model.folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/Tuvela/models/parakeet-tdt-0.6b-v3-int8");
    model.files = {
        {"encoder.int8.onnx", 652184281, "acfc2b4456377e15d04f0243af540b7fe7c992f8d898d751cf134c3a55fd2247"},
        {"decoder.int8.onnx", 11845275, "179e50c43d1a9de79c8a24149a2f9bac6eb5981823f2a2ed88d655b24248db4e"},
        {"joiner.int8.onnx", 6355277, "3164c13fc2821009440d20fcb5fdc78bff28b4db2f8d0f0b329101719c0948b3"},
        {"tokens.txt", 93939, "d58544679ea4bc6ac563d1f545eb7d474bd6cfa467f0a6e2c1dc1c7d37e3c35d"},
    };
    return model;
}

QString ParakeetModel::path(const QString& name) const { return QDir(folder).filePath(name); }

bool ParakeetModel::isHere() const {
    if (files.isEmpty())
        return false;
    for (const ModelFile& file : files) {
        const QFileInfo info(path(file.name));
        if (!info.isFile() || info.size() != file.size)
            return false;
    }
    return true;
}

Parakeet::Parakeet(ParakeetModel model, std::function<std::unique_ptr<ParakeetEngine>()> makeEngine)
    : state_(std::make_shared<State>()) {
    state_->model = std::move(model);
    state_->makeEngine = std::move(makeEngine);
}

bool Parakeet::isHere(const ParakeetModel& model) { return model.isHere(); }

Samples Parakeet::padded(Samples samples) {
    if (samples.size() < shortest)
        samples.resize(shortest, 0.0f);
    return samples;
}

namespace {

void prepareLocked(ParakeetModel& model, std::function<std::unique_ptr<ParakeetEngine>()>& make,
                   std::unique_ptr<ParakeetEngine>& manager) {
    if (!model.isHere())
        throw TuvelaError(notInstalled);
    if (manager)
        return;
    auto engine = make();
    engine->load(model);
    manager = std::move(engine);
}

// Runs `work` on the thread pool; its error comes back as it was thrown.
template <typename Work>
QCoro::Task<QString> offMain(Work work) {
    using Result = std::pair<QString, std::exception_ptr>;
    QFuture<Result> future = QtConcurrent::run([work = std::move(work)]() mutable {
        try {
            return Result(work(), nullptr);
        } catch (...) {
            return Result(QString(), std::current_exception());
        }
    });
    Result result = co_await future;
    if (result.second)
        std::rethrow_exception(result.second);
    co_return QString(result.first);
}

} // namespace

QCoro::Task<void> Parakeet::prepare() {
    auto state = state_;
    auto work = [state] {
        std::lock_guard guard(state->lock);
        prepareLocked(state->model, state->makeEngine, state->manager);
        return QString();
    };
    co_await offMain(std::move(work));
}

QCoro::Task<QString> Parakeet::text(Samples samples) {
    auto state = state_;
    auto work = [state, samples = std::move(samples)]() mutable {
        std::lock_guard guard(state->lock);
        prepareLocked(state->model, state->makeEngine, state->manager);
        return state->manager->transcribe(padded(std::move(samples)));
    };
    QString text = co_await offMain(std::move(work));
    co_return text;
}

QCoro::Task<void> Parakeet::install(ParakeetModel model, std::function<void(double)> progress,
                                    QNetworkAccessManager* network,
                                    std::function<std::unique_ptr<ParakeetEngine>()> makeEngine) {
    co_await fetchModelFiles(model.hub, model.folder, model.files, std::move(progress), network);
    // Loaded once to prove the files work; the engine is then dropped.
    std::shared_ptr<ParakeetEngine> check = makeEngine();
    auto work = [check, model] {
        check->load(model);
        return QString();
    };
    co_await offMain(std::move(work));
}

} // namespace tuvela
