#include "SpeechInput/Supertonic.h"

#include "Kernel/TuvelaError.h"
#include "SpeechInput/Audio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStandardPaths>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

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
    void release() override {}
};

// Files are fetched and verified by the model download; nothing more is checked here.
class NoCheck final : public ParakeetEngine {
public:
    void load(const ParakeetModel&) override {}
    QString transcribe(const Samples&) override { return {}; }
};

// Runs `work` on the thread pool; its error comes back as it was thrown.
template <typename Result, typename Work>
QCoro::Task<Result> offMain(Work work) {
    using Outcome = std::pair<std::optional<Result>, std::exception_ptr>;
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
    Result result = std::move(*outcome.first);
    co_return result;
}

void readyLocked(const QString& folder, std::function<std::unique_ptr<SupertonicEngine>()>& make,
                 std::shared_ptr<SupertonicEngine>& manager) {
    if (manager)
        return;
    std::shared_ptr<SupertonicEngine> engine = make();
    engine->load(folder);
    manager = std::move(engine); // only one that loaded is kept
}

} // namespace

const QStringList& SupertonicModel::voices() {
    static const QStringList names{"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"};
    return names;
}

SupertonicModel SupertonicModel::standard() {
    SupertonicModel model;
    model.folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/Tuvela/Supertonic");
    // No pinned release of the voice's files exists for this build yet: with nothing to verify
    // against, nothing is downloaded (install refuses).
    return model;
}

Supertonic::Supertonic(SupertonicModel model, std::function<std::unique_ptr<SupertonicEngine>()> makeEngine,
                       QNetworkAccessManager* network)
    : model_(std::move(model)), network_(network), state_(std::make_shared<State>()) {
    state_->makeEngine = makeEngine ? std::move(makeEngine)
                                    : std::function<std::unique_ptr<SupertonicEngine>()>(
                                          [] { return std::make_unique<MissingEngine>(); });
}

Supertonic& Supertonic::shared() {
    static Supertonic* voice = new Supertonic();
    return *voice;
}

bool Supertonic::isHere() const { return QFileInfo(QDir(model_.folder).filePath("ready")).isFile(); }

QCoro::Task<void> Supertonic::fetch(QList<ModelFile> files, std::function<void(double)> progress) {
    ParakeetModel download{model_.hub, model_.folder, std::move(files)};
    co_await Parakeet::install(download, std::move(progress), network_, [] { return std::make_unique<NoCheck>(); });
}

QCoro::Task<void> Supertonic::install(std::function<void(double)> progress) {
    if (!QDir().mkpath(model_.folder))
        throw TuvelaError(QStringLiteral("Не вдалося створити теку ") + model_.folder);
    if (model_.models.isEmpty() || model_.styles.size() != SupertonicModel::voices().size())
        throw TuvelaError(unavailable);
    auto report = [progress](double f) {
        if (progress)
            progress(f);
    };
    co_await fetch(model_.models, [report](double f) { report(f * 0.95); });
    const QList<ModelFile> styles = model_.styles;
    for (const ModelFile& style : styles) {
        const QList<ModelFile> one{style};
        co_await fetch(one, {});
    }
    QByteArray spoken = co_await read(QStringLiteral("Привіт"), QStringLiteral("F1"), QStringLiteral("uk"));
    Q_UNUSED(spoken);
    QFile marker(QDir(model_.folder).filePath("ready"));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TuvelaError(QStringLiteral("Не вдалося записати ") + marker.fileName());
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
        return true;
    };
    co_await offMain<bool>(std::move(work));
    QDir(model_.folder).removeRecursively();
}

QCoro::Task<void> Supertonic::prepare() {
    auto state = state_;
    const QString folder = model_.folder;
    auto work = [state, folder] {
        std::lock_guard guard(state->lock);
        readyLocked(folder, state->makeEngine, state->manager);
        return true;
    };
    co_await offMain<bool>(std::move(work));
}

QCoro::Task<QByteArray> Supertonic::sample(QString text, QString voice) {
    QByteArray wav = co_await read(std::move(text), std::move(voice), QStringLiteral("uk"));
    co_return wav;
}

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
        const QString name = SupertonicModel::voices().contains(upper) ? upper : QStringLiteral("F1");
        const qsizetype at = SupertonicModel::voices().indexOf(name);
        if (at >= model_.styles.size())
            throw TuvelaError(unavailable);
        const ModelFile file = model_.styles[at];
        const QList<ModelFile> one{file};
        co_await fetch(one, {});
        const QString path = QDir(model_.folder).filePath(file.name);
        const QString folder = model_.folder;
        auto load = [state, folder, name, path, voice] {
            std::lock_guard guard(state->lock);
            readyLocked(folder, state->makeEngine, state->manager);
            std::shared_ptr<const SupertonicStyle> loaded = state->manager->style(name, path);
            state->styles.insert(voice, loaded);
            return loaded;
        };
        style = co_await offMain<std::shared_ptr<const SupertonicStyle>>(std::move(load));
    }
    const QString folder = model_.folder;
    auto speak = [state, folder, text, language, style] {
        std::lock_guard guard(state->lock);
        readyLocked(folder, state->makeEngine, state->manager);
        return state->manager->synthesize(text, language, *style, 8, 1.05f, 0.05f);
    };
    std::vector<float> samples = co_await offMain<std::vector<float>>(std::move(speak));
    QByteArray wav = Audio::wav(Samples(samples.begin(), samples.end()), sampleRate);
    co_return wav;
}

} // namespace tuvela
