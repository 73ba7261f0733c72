#include "SpeechInput/ModelFiles.h"
#include "Tuvela/SelfTest/SelfTest.h"
#include "Tuvela/SelfTest/SpeechScenario.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

enum class Model { here, installs, unreachable, broken };

// A recogniser that cannot recognise: the scenario's later steps need the real one.
struct Deaf final : Recognizer {
    bool isLive() const override { return true; }
    QCoro::Task<void> prepare() override { co_return; }
    QCoro::Task<QString> text(Samples) override {
        throw TuvelaError(QStringLiteral("не розпізнав"));
        co_return QString();
    }
};

QStringList runSpeech(Model model, bool voice = true) {
    QTemporaryDir folder;
    SelfTest test(folder.path(), true);
    QStringList lines;
    test.lines = [&](const QString& line) { lines << line; };
    auto here = std::make_shared<bool>(model == Model::here);
    OnDeviceHearing parts;
    parts.voice = [voice](const QString&, const QString&) -> std::optional<Samples> {
        return voice ? std::optional(Samples(32000, 0.0f)) : std::nullopt;
    };
    parts.isHere = [here] { return *here; };
    parts.install = [here, model]() -> QCoro::Task<void> {
        if (model == Model::unreachable)
            throw ModelHostUnreachable(QStringLiteral("Не вдалося завантажити модель: немає з'єднання"));
        if (model == Model::broken)
            throw TuvelaError(QStringLiteral("Завантажена модель пошкоджена"));
        *here = true;
        co_return;
    };
    parts.recognizer = [] { return std::make_shared<Deaf>(); };
    test::run(speech(test, parts));
    return lines;
}

// A missing recogniser is installed first: offline that is one SKIP line with the download's own
// reason; any other failed install, and a recognition that fails, are one "Ukrainian speech"
// failure; after a good install the model counts as here.
TEST(SpeechScenario, AMissingModelIsInstalledOrSkippedWithTheDownloadsReason) {
    struct Case {
        Model model;
        QStringList lines;
    };
    const QString seen = QStringLiteral("PASS the recognizer is seen on this computer ");
    const Case cases[] = {
        {Model::unreachable, {QStringLiteral("SKIP speech: Не вдалося завантажити модель: немає з'єднання")}},
        {Model::broken, {QStringLiteral("FAIL Ukrainian speech Завантажена модель пошкоджена")}},
        {Model::installs, {seen, QStringLiteral("FAIL Ukrainian speech не розпізнав")}},
        {Model::here, {seen, QStringLiteral("FAIL Ukrainian speech не розпізнав")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runSpeech(c.model), c.lines) << int(c.model);
    EXPECT_EQ(runSpeech(Model::installs, false), QStringList{QStringLiteral("SKIP speech: no Ukrainian system voice here")});
}

} // namespace
} // namespace tuvela
