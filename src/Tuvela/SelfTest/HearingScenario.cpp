#include "Tuvela/SelfTest/HearingScenario.h"

#include "Tuvela/Desktop/Desktop.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QStringList>

#include <atomic>
#include <mutex>

namespace tuvela {

bool hearsOn(int before, const QList<int>& windows) {
    for (int count : windows)
        if (count <= before / 2)
            return false;
    return true;
}

QCoro::Task<void> hearing(SelfTest& test) {
    ControllerParts parts = Desktop::parts();
    std::shared_ptr<Clock> clock = parts.clock;
    std::unique_ptr<Ears> ears = parts.ears();
    std::unique_ptr<Voice> voice = parts.voice();
    // onLevel comes from the listener's own thread.
    auto pieces = std::make_shared<std::atomic<int>>(0);
    auto lastError = std::make_shared<QString>();
    ears->onLevel = [pieces](float) { ++*pieces; };
    ears->onError = [lastError](const QString& text) { *lastError = text; };
    Ears* listener = ears.get();
    voice->onChange = [listener](bool speaking) { listener->setDeaf(speaking); };

    QString failed;
    try {
        co_await ears->start(true);
    } catch (const std::exception& error) {
        failed = QString::fromUtf8(error.what());
    }
    if (!failed.isEmpty()) {
        test.skip(QStringLiteral("hearing"), failed);
        co_return;
    }
    auto countSecond = [&]() -> QCoro::Task<int> {
        const int start = *pieces;
        co_await clock->sleep(std::chrono::seconds(1));
        co_return *pieces - start;
    };
    // The device may take a moment to deliver its first piece after opening.
    for (int wait = 0; wait < 50 && *pieces == 0; ++wait)
        co_await clock->sleep(std::chrono::milliseconds(100));
    const int before = co_await countSecond();
    if (before < 1) {
        test.skip(QStringLiteral("hearing"), QStringLiteral("no sound comes from the microphone here"));
        ears->stop();
        co_return;
    }
    const VoiceChoice system{VoiceKind::system, QString(), QStringLiteral("uk"), QString(), QString()};
    QList<int> windows;
    for (int pass = 0; pass < 6; ++pass) {
        voice->say(QStringLiteral("Відкрив"), system);
        if (pass % 3 == 1)
            voice->say(QStringLiteral("Готово"), system);
        if (pass % 3 == 2) {
            co_await clock->sleep(std::chrono::milliseconds(400));
            voice->stop();
        }
        co_await clock->sleep(std::chrono::milliseconds(3500));
        const int count = co_await countSecond();
        windows << count;
    }
    QStringList counts;
    for (int count : windows)
        counts << QString::number(count);
    test.check(hearsOn(before, windows), QStringLiteral("it hears on after its own answers"),
               QStringLiteral("%1 pieces a second before, then [%2], deaf %3 %4")
                   .arg(before)
                   .arg(counts.join(QStringLiteral(", ")), ears->deaf() ? QStringLiteral("true") : QStringLiteral("false"),
                        *lastError));
    ears->stop();
}

} // namespace tuvela
