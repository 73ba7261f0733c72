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
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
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

// A .tar.bz2 of `files` inside the folder `top` (and of `extra`, a path relative to the staging
// folder, when given), as the makers pack the voice.
QByteArray archiveOf(const QString& top, const std::vector<std::pair<QString, QByteArray>>& files,
                     const QString& extra = {}) {
    QTemporaryDir staging;
    QDir().mkpath(staging.filePath("pack/" + top));
    for (const auto& [name, bytes] : files) {
        QFile file(staging.filePath("pack/" + top + "/" + name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QStringList entries{top};
    if (!extra.isEmpty()) {
        QFile file(staging.filePath(extra.mid(3)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        entries << extra;
    }
    QProcess tar;
    tar.setWorkingDirectory(staging.filePath("pack"));
    tar.start("/usr/bin/tar", QStringList{"-cjf", staging.filePath("a.tar.bz2")} + entries);
    tar.waitForFinished();
    QFile made(staging.filePath("a.tar.bz2"));
    made.open(QIODevice::ReadOnly);
    return made.readAll();
}

class SupertonicTest : public ::testing::Test {
protected:
    SupertonicTest() {
        log->folder = folder();
        model.hub = QUrl(server.base().toString() + "/voice/");
        model.folder = folder();
        model.inside = "voice-int8";
        for (const auto& [name, bytes] : files)
            model.files.append(name);
        archive = archiveOf(model.inside, files);
        model.archive = pinned("voice-int8.tar.bz2", archive);
    }
    QString folder() const { return home.path() + "/Tuvela/Supertonic"; }
    void serveAll() { server.answer(reply(archive)); }
    static test::SseServer::Reply reply(const QByteArray& bytes) {
        test::SseServer::Reply made;
        made.pieces = {bytes.left(bytes.size() / 2), bytes.mid(bytes.size() / 2)};
        return made;
    }
    Supertonic make(std::optional<SupertonicModel> other = std::nullopt) {
        return Supertonic(other.value_or(model), [log = log] { return std::make_unique<FakeEngine>(log); }, &network);
    }
    std::optional<QString> installFails(Supertonic& voice) {
        try {
            test::run(voice.install({}));
        } catch (const TuvelaError& error) {
            return error.message();
        }
        return std::nullopt;
    }

    QTemporaryDir home;
    test::SseServer server;
    QNetworkAccessManager network;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::vector<std::pair<QString, QByteArray>> files{{"text_encoder.int8.onnx", QByteArray(3000, 'e')},
                                                      {"vocoder.int8.onnx", QByteArray(5000, 'v')},
                                                      {"tts.json", "{}"},
                                                      {"voice.bin", "ten styles"}};
    QByteArray archive;
    SupertonicModel model;
};

TEST_F(SupertonicTest, InstallDownloadsVerifiesUnpacksSpeaksAndMarksReadyLast) {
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
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/voice/voice-int8.tar.bz2");
    // The voice's files lie in the folder; the archive and its folder are gone.
    QStringList kept = QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"ready", "text_encoder.int8.onnx", "tts.json", "vocoder.int8.onnx", "voice.bin"}));
    QFile vocoder(QDir(folder()).filePath("vocoder.int8.onnx"));
    ASSERT_TRUE(vocoder.open(QIODevice::ReadOnly));
    EXPECT_EQ(vocoder.readAll(), QByteArray(5000, 'v'));
    // The test sentence spoke before the marker existed, and left the models loaded.
    EXPECT_EQ(log->spoken, QStringList{"Привіт|uk|F1|8|1.05|0.05"});
    EXPECT_FALSE(log->markerAtSynthesis);
    EXPECT_EQ(log->loads, 1);
    EXPECT_EQ(log->styles, QStringList{"F1:voice.bin"});

    // Styles: cached under the name as given; other names speak F1.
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
    EXPECT_EQ(server.requests().size(), 1u);

    test::run(voice.remove());
    EXPECT_FALSE(voice.isHere());
    EXPECT_FALSE(QDir(folder()).exists());
    EXPECT_EQ(log->releases, 1);
    test::run(voice.remove()); // with no folder and no synthesizer: nothing to report
}

TEST_F(SupertonicTest, AnArchiveThatDoesNotMatchFailsTheInstallWithoutTheMarker) {
    QByteArray tampered = archive;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x55);
    std::vector<std::pair<QString, QByteArray>> fewer(files.begin(), files.end() - 1);
    const QByteArray without = archiveOf(model.inside, fewer);
    const QByteArray climbing = archiveOf(model.inside, files, "../escaped");
    const struct {
        const char* what;
        QByteArray served;
        std::optional<QByteArray> pinnedAs; // the pin, when the archive is pinned as served
        const char* failure;
    } cases[] = {
        {"altered", tampered, std::nullopt, "voice-int8.tar.bz2 пошкоджено"},
        {"a file missing", without, without, "Голос Supertonic: в архіві немає voice.bin"},
        {"an entry climbing out", climbing, climbing, "Голос Supertonic: архів пошкоджено"},
    };
    for (const auto& c : cases) {
        SupertonicModel other = model;
        if (c.pinnedAs)
            other.archive = pinned("voice-int8.tar.bz2", *c.pinnedAs);
        Supertonic voice = make(other);
        server.answer(reply(c.served));
        EXPECT_EQ(installFails(voice), QString::fromUtf8(c.failure)) << c.what;
        EXPECT_FALSE(voice.isHere()) << c.what;
        EXPECT_FALSE(QFile::exists(QDir(folder()).filePath("ready"))) << c.what;
        EXPECT_FALSE(QFile::exists(QDir(folder()).filePath("escaped"))) << c.what;
        EXPECT_TRUE(log->spoken.isEmpty()) << c.what;
        QDir(folder()).removeRecursively();
    }

    // Without a pinned archive nothing is fetched at all.
    SupertonicModel unpinned = model;
    unpinned.archive = {};
    Supertonic bare = make(unpinned);
    EXPECT_TRUE(installFails(bare).has_value());
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(SupertonicModel, TheRealVoiceIsPinnedAndItsSizeShown) {
    const SupertonicModel model = SupertonicModel::standard();
    EXPECT_EQ(model.hub.scheme(), "https");
    EXPECT_EQ(model.archive.name, model.inside + ".tar.bz2");
    EXPECT_EQ(model.archive.sha256.size(), 64);
    EXPECT_EQ(Supertonic::megabytes, (model.archive.size + 500000) / 1000000);
    EXPECT_TRUE(model.files.contains(model.style));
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
    test::spinUntil([] { return false; }, 100);
    EXPECT_EQ(log->releases, 0);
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
