#include "Tuvela/SelfTest/VoiceScenario.h"

#include "SpeechInput/speaking/Supertonic.h"
#include "Tuvela/Desktop/Desktop.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QElapsedTimer>

namespace tuvela {

using namespace std::chrono_literals;

QString changesText(const QList<bool>& changes) {
    QStringList words;
    for (bool change : changes)
        words << (change ? QStringLiteral("true") : QStringLiteral("false"));
    return QLatin1Char('[') + words.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<void> voices(SelfTest& test) {
    // Its folder is the self-test's own, where no voice is unless an earlier run left one.
    if (!Supertonic::shared().isHere())
        test.skip(QStringLiteral("supertonic"),
                  QStringLiteral("the on-device voice is not here, and the self-test downloads none (%1 MB)")
                      .arg(Supertonic::megabytes));
    else
        test.skip(QStringLiteral("supertonic"), QStringLiteral("the on-device voice's own checks are not built yet"));

    ControllerParts parts = Desktop::parts();
    std::unique_ptr<Voice> voice = parts.voice();
    auto changes = std::make_shared<QList<bool>>();
    auto trouble = std::make_shared<QString>();
    voice->onChange = [changes](bool speaking) { changes->append(speaking); };
    voice->onTrouble = [trouble](QString text) { *trouble = text; };
    voice->say(QStringLiteral("Готово"), VoiceChoice{VoiceKind::google, QStringLiteral("Kore"), QStringLiteral("uk"), {}, {}});
    co_await test.until([&] { return changes->contains(false); }, 60s);
    test.check(*changes == QList<bool>{true, false} && trouble->contains(QStringLiteral("потрібен ключ")),
               QStringLiteral("without a key the voice of the computer reads"),
               changesText(*changes) + QLatin1Char(' ') + *trouble);
}

} // namespace tuvela
