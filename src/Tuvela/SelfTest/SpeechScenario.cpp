/*
 * Speaks a fixed Ukrainian request with the system voice and runs it through the recognizer in two
 * ways: as one whole recording, then through the listener, which hands over partial pieces and the
 * final phrase. The samples go from the voice part into both passes. The listener's callbacks post
 * recognitions to the main thread, and these leave their results in one shared record that is read
 * once the rehearsal is over. That record has to be filled with its opening detector before the
 * callbacks are set. A missing voice or an unreachable model host ends the run as a skip, other
 * exceptions as a failed check.
 */
#include "Tuvela/SelfTest/SpeechScenario.h"

#include "Assistant/Quick.h"
#include "Kernel/Job.h"
#include "Kernel/Words.h"
#include "SpeechInput/hearing/Ears.h"
#include "SpeechInput/ModelFiles.h"
#include "SpeechInput/hearing/Parakeet.h"
#include "SpeechInput/speaking/Wav.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <exception>

namespace tuvela {

namespace {

using namespace std::chrono_literals;

const QString phrase = QStringLiteral("Відкрий Телеграм, знайди колегу і відправ йому, що я буду о десятій");
constexpr int rate = 16000;

// The text spoken by the system's Ukrainian voice, as 16 kHz samples; none without a usable recording.
std::optional<Samples> spoken(const QString& folder, const QString& text) {
    // A recording left by an earlier run is removed first, so the file opened below can only come
    // from this call.
    const QString path = QDir(folder).filePath(QStringLiteral("voice.wav"));
    QFile::remove(path);
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("uk"), QStringLiteral("-w"), path, text});
    // The wait also gives false when the program could not be started, so a computer without
    // espeak-ng ends here too, as does a run longer than 60 seconds.
    if (!espeak.waitForFinished(60000) || espeak.exitCode() != 0)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<std::vector<std::int16_t>> samples = wavSamples(file.readAll(), rate);
    // More than one second is required: 16000 samples are refused, 16001 pass.
    if (!samples || samples->size() <= std::size_t(rate))
        return std::nullopt;
    Samples floats(samples->size());
    // Scales 16-bit values into -1.0 to just under 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (std::size_t i = 0; i < samples->size(); ++i)
        floats[i] = float((*samples)[i]) / 32768.0f;
    return floats;
}

// What the rehearsal heard, kept on the main thread.
struct Heard {
    // Optional because the detector has no default constructor; it is emplaced before a callback
    // can dereference it.
    std::optional<EarlyOpening> opening;
    QString text;
    double endKnown = 0;
};

} // namespace

EarlyOpening::EarlyOpening(QStringList apps, QString wanted) : apps_(std::move(apps)), wanted_(std::move(wanted)) {}

// A name at the start of the text counts at once, an opening found by the match only on a repeat
// or at a pause. If a partial at 1.2 s matches Telegram without leading with it, only last_
// changes; a second match at 1.6 s sets the moment to 1.6. A partial with no opening leaves last_
// as it was, so the two need not be neighbours.
void EarlyOpening::heard(const QString& text, bool paused, double seconds) {
    std::optional<QString> app = Quick::leading(text, apps_);
    const std::optional<Quick::Match> match = Quick::match(text, apps_);
    if (match && match->kind == Quick::Match::Kind::open) {
        // Compared before last_ is overwritten; the other way round every match would count as a
        // repeat.
        if (match->app == last_ || paused)
            app = match->app;
        last_ = match->app;
    }
    // The first moment is kept, and later partial results cannot move it. An empty app never
    // equals the wanted name.
    if (app == wanted_ && !at_)
        at_ = seconds;
}

OnDeviceHearing OnDeviceHearing::standard() {
    OnDeviceHearing parts;
    parts.voice = spoken;
    parts.isHere = [] { return Parakeet::isHere(); };
    parts.install = []() -> QCoro::Task<void> { co_await Parakeet::install(ParakeetModel::standard(), {}); };
    parts.recognizer = []() -> std::shared_ptr<Recognizer> { return std::make_shared<Parakeet>(); };
    return parts;
}

QCoro::Task<void> speech(SelfTest& test) { co_await speech(test, OnDeviceHearing::standard()); }

// The parts are taken by value, so they live in the coroutine for as long as it runs. The test is
// a reference and has to outlive the task and the recognitions it starts.
QCoro::Task<void> speech(SelfTest& test, OnDeviceHearing parts) {
    const std::optional<Samples> samples = parts.voice(test.folder, phrase);
    if (!samples) {
        test.skip(QStringLiteral("speech"), QStringLiteral("no Ukrainian system voice here"));
        co_return;
    }
    try {
        if (!parts.isHere()) {
            try {
                co_await parts.install();
            } catch (const ModelHostUnreachable& error) {
                // An offline machine cannot have the model: nothing of this scenario can run.
                test.skip(QStringLiteral("speech"), error.message());
                co_return;
            }
        }
        // Asked again after the install, so an install that ends without the model being found
        // fails here.
        test.check(parts.isHere(), QStringLiteral("the recognizer is seen on this computer"), QString());
        std::shared_ptr<Recognizer> recognizer = parts.recognizer();
        co_await recognizer->prepare();
        // This first result is thrown away; only the second recognition of the same samples is
        // timed.
        co_await recognizer->text(*samples);
        QElapsedTimer timer;
        timer.start();
        const QString text = co_await recognizer->text(*samples);
        test.say(QStringLiteral("recognised in %1 s: %2").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2).arg(text));
        test.check(Words::normalize(text).contains(QStringLiteral("колегу")), QStringLiteral("Ukrainian speech"), text);

        Ears ears(test.clock);
        ears.silence = 1.0;
        co_await ears.rehearse({});
        auto heard = std::make_shared<Heard>();
        heard->opening.emplace(QStringList{QStringLiteral("Telegram"), QStringLiteral("Safari"), QStringLiteral("Notes")},
                               QStringLiteral("Telegram"));
        QElapsedTimer rehearsal;
        rehearsal.start();
        // The copied timer keeps its starting point, so every recognition measures from the same
        // zero without holding a reference to this coroutine's local.
        auto since = [rehearsal] { return double(rehearsal.nsecsElapsed()) / 1e9; };
        // Called on the listener's worker: each recognition is a task of the main thread.
        ears.onPartial = [heard, recognizer, since, &test](const Samples& part, bool paused) {
            // The samples are copied into the task because the reference belongs to the worker's
            // call, which may be over when the main thread gets to it.
            onMain([heard, recognizer, since, part, paused, &test] {
                Job<>::start([heard, recognizer, since, part, paused, &test](Cancel) -> QCoro::Task<void> {
                    QString words;
                    try {
                        words = co_await recognizer->text(part);
                    } catch (const std::exception&) {
                        co_return;
                    }
                    // Read after the recognition, so the moment includes the time the recognizer
                    // took, as a real opening would.
                    const double at = since();
                    test.say(QStringLiteral("  %1 s%2 %3")
                                 .arg(at, 0, 'f', 2)
                                 .arg(paused ? QStringLiteral(" (pause)") : QString(), words));
                    heard->opening->heard(words, paused, at);
                });
            });
        };
        ears.onPhrase = [heard, recognizer, since](const Samples& whole) {
            onMain([heard, recognizer, since, whole] {
                Job<>::start([heard, recognizer, since, whole](Cancel) -> QCoro::Task<void> {
                    QString words;
                    try {
                        words = co_await recognizer->text(whole);
                    } catch (const std::exception&) {
                    }
                    // A failed recognition arrives here with empty words; the end is still
                    // recorded and the check of the whole phrase then fails.
                    heard->text = words;
                    heard->endKnown = since();
                });
            });
        };
        // Half a second of silence goes before the speech (8000 / 16000) and two seconds after it.
        Samples fed(8000, 0.0f);
        fed.insert(fed.end(), samples->begin(), samples->end());
        fed.insert(fed.end(), 32000, 0.0f);
        co_await ears.rehearse(std::move(fed));
        // The recognitions are jobs of their own, not awaited here; this pause gives the last ones
        // time to store their results before they are read.
        co_await test.clock->sleep(700ms);
        // Empty handlers replace the real ones, letting go of the shared record and the reference
        // to the test while staying callable.
        ears.onPartial = [](const Samples&, bool) {};
        ears.onPhrase = [](const Samples&) {};

        // The end of the speech on the rehearsal's clock, with the leading silence added: 48000
        // samples give 48000 / 16000 + 0.5 = 3.5 s.
        const double end = double(samples->size()) / rate + 0.5;
        const std::optional<double> opened = heard->opening->at();
        test.say(QStringLiteral("speech lasts %1 s; Telegram at %2 s; the end known at %3 s")
                     .arg(end, 0, 'f', 2)
                     .arg(opened.value_or(-1), 0, 'f', 2)
                     .arg(heard->endKnown, 0, 'f', 2));
        // An opening that never came counts as 99 s and so fails; the -1 above is only for the
        // printed line.
        test.check(opened.value_or(99) < end, QStringLiteral("the app opens before the phrase is over"), heard->text);
        test.check(Words::normalize(heard->text).contains(QStringLiteral("десят")),
                   QStringLiteral("the whole phrase is heard"), heard->text);
    } catch (const std::exception& error) {
        test.check(false, QStringLiteral("Ukrainian speech"), QString::fromUtf8(error.what()));
    }
}

} // namespace tuvela
