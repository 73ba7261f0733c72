/*
 * Runs Parakeet with a fake engine and a local HTTP server, so neither a real model nor the
 * network is needed. Each test passes in a maker for the engines, and the engines it makes write
 * to one shared log that stays readable after they are gone. The model is two small in-memory
 * files, whose pinned sizes and hashes are computed from the same bytes that are put on disk or
 * served. The tests cover loading, padding, retrying, installing and the messages the owner reads
 * when something fails.
 */
#include "support/Printers.h"
#include "support/SseServer.h"
#include "support/Tasks.h"
#include "SpeechInput/hearing/Parakeet.h"

#include "Kernel/TuvelaError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace tuvela {
namespace {

// Shared by the test, the maker and every engine made, through a shared_ptr. The engine and the
// maker take the lock for each access; the tests read the counts after test::run has returned.
struct EngineLog {
    std::mutex lock;
    // Counts engines made, while loads counts only loads that succeeded. A failed load therefore
    // raises this one alone.
    int made = 0;
    int loads = 0;
    std::vector<Samples> heard;
    bool failLoad = false;
};

class FakeEngine final : public ParakeetEngine {
public:
    explicit FakeEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    void load(const ParakeetModel&) override {
        std::lock_guard guard(log_->lock);
        // Thrown before the count goes up, so loads never includes a failure.
        if (log_->failLoad)
            throw TuvelaError("load failed");
        ++log_->loads;
    }
    QString transcribe(const Samples& samples) override {
        std::lock_guard guard(log_->lock);
        // Keeps the whole phrase as the engine received it, so that a test can check the padding
        // sample by sample.
        log_->heard.push_back(samples);
        // The spaces at both ends are deliberate: the padding test expects them back from text(),
        // so trimming there would fail it.
        return QStringLiteral(" привіт ");
    }

private:
    std::shared_ptr<EngineLog> log_;
};

std::function<std::unique_ptr<ParakeetEngine>()> maker(std::shared_ptr<EngineLog> log) {
    return [log] {
        // Held until the engine is constructed. That cannot deadlock, because the FakeEngine
        // constructor only stores the log and does not lock it.
        std::lock_guard guard(log->lock);
        ++log->made;
        return std::make_unique<FakeEngine>(log);
    };
}

test::SseServer::Reply reply(int status, QList<QByteArray> pieces,
                             test::SseServer::End end = test::SseServer::End::finish) {
    return {status, std::move(pieces), end, {}};
}

// Derives the pinned size and the lowercase hex SHA-256 from the content, so changing the test
// bytes keeps the model consistent.
ModelFile fileOf(const QString& name, const QByteArray& content) {
    return {name, content.size(), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()};
}

// 5,000 bytes here and 8 in tokens make a model of 5,008 bytes, in which the first file is nearly
// all of the progress.
const QByteArray encoder(5000, 'e');
const QByteArray tokens = "a 0\nb 1\n";

// The default hub serves the tests that place the files themselves or expect them to be missing.
// Tests that download pass the server's address, ending in a slash, with the file name following
// it.
ParakeetModel smallModel(const QString& folder, const QUrl& hub = QUrl("http://127.0.0.1:9/m/")) {
    return {hub, folder, {fileOf("encoder.int8.onnx", encoder), fileOf("tokens.txt", tokens)}};
}

// Puts the model in its folder without a download. Both files are flushed and closed when the
// QFile objects go out of scope, so they are complete on return.
void place(const ParakeetModel& model) {
    QDir().mkpath(model.folder);
    QFile e(model.path("encoder.int8.onnx"));
    e.open(QIODevice::WriteOnly);
    e.write(encoder);
    QFile t(model.path("tokens.txt"));
    t.open(QIODevice::WriteOnly);
    t.write(tokens);
}

TEST(Parakeet, MissingModelFailsAndLoadsNothing) {
    QTemporaryDir dir;
    auto log = std::make_shared<EngineLog>();
    Parakeet parakeet(smallModel(dir.filePath("model")), maker(log));
    EXPECT_TRUE(parakeet.isLive());
    // The first pass calls prepare(), the second goes straight to text(); both must give the same
    // message, and no engine may be made for either.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                test::run(parakeet.prepare());
            else
                test::run(parakeet.text(Samples(100)));
            ADD_FAILURE() << "no error";
        } catch (const TuvelaError& e) {
            EXPECT_EQ(e.message(), "Розпізнавання мови ще не завантажено, воно в налаштуваннях");
        }
    }
    EXPECT_EQ(log->made, 0);
}

TEST(Parakeet, LoadsOnceAndPadsShortPhrasesAtTheEnd) {
    QTemporaryDir dir;
    const ParakeetModel model = smallModel(dir.filePath("model"));
    place(model);
    EXPECT_TRUE(Parakeet::isHere(model));
    auto log = std::make_shared<EngineLog>();
    Parakeet parakeet(model, maker(log));
    // Phrases under 24,000 samples are filled up with zeros: 23,999 gains one, an empty one
    // becomes all silence and still reaches the engine, and 30,000 stays as it is.
    const struct {
        std::size_t in, out;
    } cases[] = {{0, 24000}, {23999, 24000}, {24000, 24000}, {30000, 30000}};
    for (const auto& c : cases)
        EXPECT_EQ(test::run(parakeet.text(Samples(c.in, 0.5f))), " привіт ") << c.in;
    // The first text() loads the engine without a prepare() before it, and the other three phrases
    // reuse it.
    EXPECT_EQ(log->made, 1);
    EXPECT_EQ(log->loads, 1);
    ASSERT_EQ(log->heard.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Samples& got = log->heard[i];
        ASSERT_EQ(got.size(), cases[i].out);
        // The input is 0.5 throughout, so a zero marks padding: for 23,999 samples only index
        // 23,999 may be zero.
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], k < cases[i].in ? 0.5f : 0.0f) << i << " at " << k;
    }
}

TEST(Parakeet, AFailedLoadIsTriedAgain) {
    QTemporaryDir dir;
    const ParakeetModel model = smallModel(dir.filePath("model"));
    place(model);
    auto log = std::make_shared<EngineLog>();
    log->failLoad = true;
    Parakeet parakeet(model, maker(log));
    EXPECT_THROW(test::run(parakeet.prepare()), TuvelaError);
    log->failLoad = false;
    // The failure is not remembered: this call makes a second engine and loads it, and the next
    // finds it loaded and makes none. Hence two made and one load.
    test::run(parakeet.prepare());
    test::run(parakeet.prepare());
    EXPECT_EQ(log->made, 2);
    EXPECT_EQ(log->loads, 1);
}

TEST(Parakeet, InstallsVerifiedFilesWithProgress) {
    test::SseServer server;
    // Answers are queued in the order of the model's files, the encoder coming in pieces of 2,000
    // and 3,000 bytes.
    server.answer(reply(200, {encoder.left(2000), encoder.mid(2000)}));
    server.answer(reply(200, {tokens}));
    QTemporaryDir dir;
    const ParakeetModel model = smallModel(dir.filePath("model"), server.base().resolved(QUrl("/hub/rev/")));
    auto log = std::make_shared<EngineLog>();
    std::vector<double> progress;
    QNetworkAccessManager network;
    test::run(Parakeet::install(model, [&](double p) { progress.push_back(p); }, &network, maker(log)));
    EXPECT_TRUE(model.isHere());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].path, "/hub/rev/encoder.int8.onnx");
    EXPECT_EQ(server.requests()[1].path, "/hub/rev/tokens.txt");
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Progress runs over both files together and must not fall back when the second begins.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Exactly the two model files: no partly downloaded file may stay beside them.
    EXPECT_EQ(QDir(model.folder).entryList(QDir::Files).size(), 2);
    // Installing loads the engine once itself, before any Parakeet instance exists.
    EXPECT_EQ(log->loads, 1);
    Parakeet parakeet(model, maker(log));
    test::run(parakeet.prepare()); // an instance finds the installed model
}

// What the owner reads when the disk refuses the download: what failed and what to look at, not
// which of the model's files it was (the place where the download is written is taken by a folder).
TEST(Parakeet, ADownloadTheDiskRefusesSaysSoWithoutNamingAFile) {
    test::SseServer server;
    server.answer(reply(200, {encoder}));
    QTemporaryDir dir;
    const ParakeetModel model = smallModel(dir.filePath("model"), server.base().resolved(QUrl("/hub/")));
    ASSERT_TRUE(QDir().mkpath(QDir(model.folder).filePath("encoder.int8.onnx.part")));
    auto log = std::make_shared<EngineLog>();
    QNetworkAccessManager network;
    // Stays empty if install throws nothing, and then the comparison with the message fails.
    QString failure;
    try {
        test::run(Parakeet::install(model, {}, &network, maker(log)));
    } catch (const TuvelaError& e) {
        failure = e.message();
    }
    EXPECT_EQ(failure, QStringLiteral("Не вдалося записати модель на диск: перевір, чи є місце"));
    EXPECT_FALSE(model.isHere());
}

// Each case spoils the first file in its own way. The short one ends cleanly, so its size gives it
// away; the altered one has the right 5,000 bytes, so only the hash does.
TEST(Parakeet, TruncatedOrAlteredDownloadNeverCountsAsInstalled) {
    const struct {
        const char* name;
        test::SseServer::Reply answer;
        const char* message;
        const char* or_ = nullptr; // a cut connection may also read as a short file
    } cases[] = {
        {"truncated", reply(200, {encoder.left(3000)}, test::SseServer::End::drop),
         "Не вдалося завантажити модель: сервер обірвав з'єднання", "Завантажена модель пошкоджена, спробуй ще раз"},
        {"short", reply(200, {encoder.left(3000)}), "Завантажена модель пошкоджена, спробуй ще раз"},
        {"altered", reply(200, {QByteArray(5000, 'x')}), "Завантажена модель пошкоджена, спробуй ще раз"},
        {"refused", reply(404, {"no"}), "Не вдалося завантажити модель: сервер відповів 404"},
        // More than the pinned size, on a connection that never ends: cut off at the size.
        {"endless", reply(200, {encoder, encoder}, test::SseServer::End::hold), "Завантажена модель пошкоджена, спробуй ще раз"},
    };
    for (const auto& c : cases) {
        test::SseServer server;
        server.answer(c.answer);
        QTemporaryDir dir;
        const ParakeetModel model = smallModel(dir.filePath("model"), server.base().resolved(QUrl("/hub/")));
        auto log = std::make_shared<EngineLog>();
        QNetworkAccessManager network;
        QString failure;
        std::vector<double> progress;
        try {
            test::run(Parakeet::install(model, [&](double p) { progress.push_back(p); }, &network, maker(log)));
        } catch (const TuvelaError& e) {
            failure = e.message();
        }
        // Either message is accepted for the cut connection, so the alternative is turned into the
        // main one before comparing.
        if (c.or_ && failure == QString::fromUtf8(c.or_))
            failure = QString::fromUtf8(c.message);
        EXPECT_EQ(failure, QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(model.isHere()) << c.name;
        EXPECT_TRUE(QDir(model.folder).entryList(QDir::Files).isEmpty()) << c.name;
        // The engine may be made only after the files have been verified.
        EXPECT_EQ(log->made, 0) << c.name;
        // With the first file failing, progress may reach at most 5,000 of 5,008 bytes, even when
        // the server sends 10,000.
        for (double p : progress)
            EXPECT_LE(p, double(encoder.size()) / double(encoder.size() + tokens.size())) << c.name;
    }
}

TEST(Parakeet, TheSizeShownIsThePinnedFilesTotal) {
    qint64 total = 0;
    for (const ModelFile& file : ParakeetModel::standard().files)
        total += file.size;
    // Adding half a million before the integer division rounds to the nearest million bytes:
    // 1,499,999 gives 1 and 1,500,000 gives 2.
    EXPECT_EQ(Parakeet::megabytes, (total + 500000) / 1000000);
}

} // namespace
} // namespace tuvela
