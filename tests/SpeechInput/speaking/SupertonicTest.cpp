#include "Kernel/TuvelaError.h"
#include "SpeechInput/Sherpa.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "support/Printers.h"
#include "support/SseServer.h"
#include "support/Tasks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

namespace tuvela {
namespace {

struct EngineLog {
    std::mutex lock;
    int loads = 0;
    int failLoads = 0;
    QStringList styles; // voice:file name
    QStringList spoken; // text|language|voice|steps|speed|silence
    int releases = 0;
    bool markerAtSynthesis = false;
    QString folder;
    std::atomic<bool> hold{false};
    std::atomic<bool> inSynthesis{false};
    std::atomic<bool> releasedDuringSynthesis{false};
};

class FakeEngine final : public SupertonicEngine {
public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    void load(const QString&) override {
        std::lock_guard guard(log_->lock);
        ++log_->loads;
        if (log_->failLoads > 0) {
            --log_->failLoads;
            throw TuvelaError("моделі не завантажились");
        }
    }
    std::shared_ptr<const SupertonicStyle> style(const QString& voice, const QString& file) override {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw TuvelaError("немає стилю");
        std::lock_guard guard(log_->lock);
        log_->styles.append(voice + ":" + QFileInfo(file).fileName());
        return std::make_shared<SupertonicStyle>(SupertonicStyle{voice, f.readAll()});
    }
    std::vector<float> synthesize(const QString& text, const QString& language, const SupertonicStyle& style,
                                  int steps, float speed, float silence) override {
        log_->inSynthesis = true;
        while (log_->hold)
            std::this_thread::yield();
        {
            std::lock_guard guard(log_->lock);
            log_->spoken.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                                    .arg(text, language, style.voice)
                                    .arg(steps)
                                    .arg(double(speed))
                                    .arg(double(silence)));
            log_->markerAtSynthesis = QFile::exists(QDir(log_->folder).filePath("ready"));
        }
        log_->inSynthesis = false;
        return std::vector<float>(4410, 0.25f);
    }
    void release() override {
        if (log_->inSynthesis)
            log_->releasedDuringSynthesis = true;
        std::lock_guard guard(log_->lock);
        ++log_->releases;
    }

private:
    std::shared_ptr<EngineLog> log_;
};

ModelFile pinned(const QString& name, const QByteArray& bytes) {
    return {name, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
}

class SupertonicTest : public ::testing::Test {
protected:
    SupertonicTest() {
        log->folder = folder();
        model.hub = QUrl(server.base().toString() + "/voice/");
        model.folder = folder();
        for (const auto& [name, bytes] : files)
            model.files.append(pinned(name, bytes));
    }
    QString folder() const { return home.path() + "/Tuvela/Supertonic"; }
    void serveAll() {
        for (const auto& [name, bytes] : files)
            server.answer(reply(bytes));
    }
    static test::SseServer::Reply reply(const QByteArray& bytes) {
        test::SseServer::Reply made;
        made.pieces = {bytes.left(bytes.size() / 2), bytes.mid(bytes.size() / 2)};
        return made;
    }
    Supertonic make(std::optional<SupertonicModel> other = std::nullopt) {
        return Supertonic(other.value_or(model), [log = log] { return std::make_unique<FakeEngine>(log); }, &network);
    }

    QTemporaryDir home;
    test::SseServer server;
    QNetworkAccessManager network;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::vector<std::pair<QString, QByteArray>> files{{"text_encoder.int8.onnx", QByteArray(3000, 'e')},
                                                      {"vocoder.int8.onnx", QByteArray(5000, 'v')},
                                                      {"tts.json", "{}"},
                                                      {"voice.bin", "ten styles"}};
    SupertonicModel model;
};

TEST_F(SupertonicTest, InstallDownloadsVerifiesSpeaksAndMarksReadyLast) {
    Supertonic voice = make();
    EXPECT_FALSE(voice.isHere());
    serveAll();
    std::vector<double> progress;
    test::run(voice.install([&](double f) { progress.push_back(f); }));
    EXPECT_TRUE(voice.isHere());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 0.95);
        EXPECT_LE(progress[i], progress[i + 1]);
    }
    EXPECT_DOUBLE_EQ(progress[progress.size() - 2], 0.95);
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requests()[0].path, "/voice/text_encoder.int8.onnx");
    EXPECT_EQ(server.requests()[3].path, "/voice/voice.bin");
    // The test sentence spoke before the marker existed, and left the models loaded.
    EXPECT_EQ(log->spoken, QStringList{"Привіт|uk|F1|8|1.05|0.05"});
    EXPECT_FALSE(log->markerAtSynthesis);
    EXPECT_EQ(log->loads, 1);
    EXPECT_EQ(log->styles, QStringList{"F1:voice.bin"});

    // Styles: cached under the name as given; other names speak F1; all come from the one file.
    const QByteArray wav = test::run(voice.read("Hi", "f2", "en"));
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 44100u);
    test::run(voice.read("Hi", "f2", "en"));
    test::run(voice.read("Hi", "F2", "ru"));
    test::run(voice.read("Hi", "Z9", "uk"));
    test::run(voice.sample("Тест", "M3"));
    EXPECT_EQ(log->styles, (QStringList{"F1:voice.bin", "F2:voice.bin", "F2:voice.bin", "F1:voice.bin", "M3:voice.bin"}));
    EXPECT_EQ(log->spoken.last(), "Тест|uk|M3|8|1.05|0.05");
    EXPECT_EQ(log->loads, 1);
    EXPECT_EQ(server.requests().size(), 4u);

    test::run(voice.remove());
    EXPECT_FALSE(voice.isHere());
    EXPECT_FALSE(QDir(folder()).exists());
    EXPECT_EQ(log->releases, 1);
    test::run(voice.remove()); // with no folder and no synthesizer: nothing to report
}

TEST_F(SupertonicTest, AFileThatDoesNotMatchFailsTheInstallWithoutTheMarker) {
    Supertonic voice = make();
    server.answer(reply(files[0].second));
    server.answer(reply(QByteArray(5000, 'x'))); // the vocoder, tampered with
    std::optional<QString> failure;
    try {
        test::run(voice.install({}));
    } catch (const TuvelaError& error) {
        failure = error.message();
    }
    EXPECT_EQ(failure, "Завантажена модель пошкоджена, спробуй ще раз");
    EXPECT_FALSE(voice.isHere());
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath("text_encoder.int8.onnx")));
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath("vocoder.int8.onnx")));
    EXPECT_TRUE(log->spoken.isEmpty());

    // Without pinned files nothing is fetched at all.
    SupertonicModel unpinned = model;
    unpinned.files.clear();
    Supertonic bare = make(unpinned);
    EXPECT_THROW(test::run(bare.install({})), TuvelaError);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(SupertonicModel, TheRealVoiceIsPinnedAndItsSizeShown) {
    const SupertonicModel model = SupertonicModel::standard();
    EXPECT_EQ(model.hub.scheme(), "https");
    EXPECT_TRUE(model.hub.path().endsWith("/"));
    qint64 total = 0;
    QStringList names;
    for (const ModelFile& file : model.files) {
        total += file.size;
        names << file.name;
        EXPECT_EQ(file.sha256.size(), 64) << file.name.toStdString();
    }
    // What the toolkit's synthesizer opens.
    EXPECT_EQ(names, (QStringList{"duration_predictor.int8.onnx", "text_encoder.int8.onnx", "vector_estimator.int8.onnx",
                                  "vocoder.int8.onnx", "tts.json", "unicode_indexer.bin", "voice.bin"}));
    EXPECT_TRUE(names.contains(model.style));
    EXPECT_EQ(Supertonic::megabytes, (total + 500000) / 1000000);
}

TEST_F(SupertonicTest, AFailedLoadIsTriedAgain) {
    Supertonic voice = make();
    log->failLoads = 1;
    EXPECT_THROW(test::run(voice.prepare()), TuvelaError);
    test::run(voice.prepare());
    test::run(voice.prepare());
    EXPECT_EQ(log->loads, 2);
}

TEST_F(SupertonicTest, RemovingWhileReadingWaitsForTheReading) {
    Supertonic voice = make();
    serveAll();
    test::run(voice.install({}));
    log->hold = true;
    bool read = false, removed = false;
    auto reading = [&]() -> QCoro::Task<void> {
        QByteArray wav = co_await voice.read("Довгий текст", "F1", "uk");
        read = !wav.isEmpty();
    };
    auto removing = [&]() -> QCoro::Task<void> {
        co_await voice.remove();
        removed = true;
    };
    auto first = reading();
    ASSERT_TRUE(test::spinUntil([&] { return log->inSynthesis.load(); }));
    auto second = removing();
    // The removal runs beside the reading, which still holds the engine: had it freed the engine
    // meanwhile, the engine would know.
    ASSERT_TRUE(test::spinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() >= 2; }));
    log->hold = false;
    ASSERT_TRUE(test::spinUntil([&] { return read && removed; }));
    EXPECT_FALSE(log->releasedDuringSynthesis);
    EXPECT_EQ(log->releases, 1);
    EXPECT_FALSE(voice.isHere());
}

TEST(SupertonicToolkit, DeclarationsMatchTheLibraryLayout) {
    // Read back from sherpa-onnx 1.13.4, which prints every field of the configuration it got.
    EXPECT_EQ(sizeof(SherpaOnnxOfflineTtsModelConfig), 416u);
    EXPECT_EQ(offsetof(SherpaOnnxOfflineTtsModelConfig, supertonic), 360u);
    EXPECT_EQ(sizeof(SherpaOnnxOfflineTtsConfig), 448u);
    EXPECT_EQ(offsetof(SherpaOnnxOfflineTtsConfig, silence_scale), 440u);
    EXPECT_EQ(sizeof(SherpaOnnxGenerationConfig), 56u);
    EXPECT_EQ(offsetof(SherpaOnnxGenerationConfig, extra), 48u);
}

// With the voice's files in TUVELA_SUPERTONIC_DIR and the toolkit installed, the real engine
// speaks; elsewhere this is skipped.
TEST(SupertonicToolkit, TheRealEngineSpeaksWhereTheModelIs) {
    const QString dir = qEnvironmentVariable("TUVELA_SUPERTONIC_DIR");
    if (dir.isEmpty() || !Sherpa::shared())
        GTEST_SKIP() << "needs the Supertonic files (TUVELA_SUPERTONIC_DIR) and the speech toolkit";
    SupertonicModel model = SupertonicModel::standard();
    model.folder = dir;
    Supertonic voice(model);
    const QByteArray wav = test::run(voice.read("Привіт", "F1", "uk"));
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_GT(wav.size(), 44 + 44100 / 10);
    test::run(voice.read("Hello", "m2", "en"));
}

} // namespace
} // namespace tuvela
