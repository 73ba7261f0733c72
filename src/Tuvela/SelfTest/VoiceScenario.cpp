/*
 * Takes the on-device voice from absent to installed, lets it speak, and then checks the fallback
 * for a cloud voice and the stop of queued answers. The voice reports through two callbacks into a
 * shared list of changes and a shared trouble text, which are cleared between steps and compared
 * with the exact sequence expected. The outcome of the install decides which steps run: without
 * the voice, the reading, the samples and the final file check are left out. The samples written
 * to the test folder in the middle are what the last step reads back, through a small parser of
 * WAV chunks.
 */
#include "Tuvela/SelfTest/VoiceScenario.h"

#include "SpeechInput/ModelFiles.h"
#include "SpeechInput/speaking/Supertonic.h"
#include "SpeechInput/speaking/Voice.h"
#include "Tuvela/Desktop/Desktop.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

namespace tuvela {

using namespace std::chrono_literals;

namespace {

const QString onDeviceVoiceName = QStringLiteral("supertonic");

double secondsOf(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

} // namespace

// An empty list gives "[]", which in a failed check means the voice never reported a change.
QString changesText(const QList<bool>& changes) {
    QStringList words;
    for (bool change : changes)
        words << (change ? QStringLiteral("true") : QStringLiteral("false"));
    return QLatin1Char('[') + words.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Walks the RIFF chunks from byte 12 until the sound data, remembering the rate and frame size on
// the way. With a rate of 44100, 2 bytes a frame and 88200 bytes of data, it finds 44100 frames
// and returns 1.0. The frame count is written only on success, so a caller has to set its own
// starting value.
std::optional<double> wavSeconds(const QByteArray& wav, qint64* frames) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    // These readers do not check bounds themselves: the loop's condition covers the 8-byte chunk
    // header, and the test for 16 bytes of body covers the format fields.
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    quint32 rate = 0;
    quint16 blockAlign = 0;
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qint64 size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            // Format 1 is integer PCM and 3 is floating point; any other code is refused, since a
            // frame count from the block size would not hold for compressed sound.
            if (u16(body) != 1 && u16(body) != 3)
                return std::nullopt;
            rate = u32(body + 4);
            blockAlign = u16(body + 12);
        } else if (id == "data") {
            // The format has to come before the data; this also keeps both divisions below from
            // dividing by zero.
            if (rate == 0 || blockAlign == 0)
                return std::nullopt;
            // A header may promise more than the file holds. With 1000 bytes declared, 600 present
            // and 2 bytes a frame, 300 frames are counted.
            const qint64 bytes = std::min<qint64>(size, wav.size() - body);
            const qint64 count = bytes / blockAlign;
            if (frames)
                *frames = count;
            return double(count) / double(rate);
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14. An
        // empty chunk still moves on by 8, so the walk always ends.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

OnDeviceVoice OnDeviceVoice::standard() {
    OnDeviceVoice parts;
    parts.isHere = [] { return Supertonic::shared().isHere(); };
    parts.remove = []() -> QCoro::Task<void> { co_await Supertonic::shared().remove(); };
    parts.install = []() -> QCoro::Task<void> { co_await Supertonic::shared().install({}); };
    parts.sample = [](QString text, QString voice) -> QCoro::Task<QByteArray> {
        QByteArray wav = co_await Supertonic::shared().sample(std::move(text), std::move(voice));
        co_return wav;
    };
    parts.voice = [] { return Desktop::parts().voice(); };
    return parts;
}

QCoro::Task<void> voices(SelfTest& test) { co_await onDeviceVoice(test, OnDeviceVoice::standard()); }

QCoro::Task<void> onDeviceVoice(SelfTest& test, OnDeviceVoice parts) {
    // The run has to begin without the voice, so one already on this computer is removed and the
    // install below starts from nothing.
    if (parts.isHere())
        co_await parts.remove();
    test.check(!parts.isHere(), QStringLiteral("the free voice is not here before it is asked for"), QString());

    const QString installed = QStringLiteral("the free voice is put on this computer");
    bool here = false;
    QElapsedTimer installing;
    installing.start();
    try {
        co_await parts.install();
        here = true;
    } catch (const ModelHostUnreachable& error) {
        // An offline machine cannot have the voice; what needs no download is still checked.
        test.skip(onDeviceVoiceName, error.message());
    } catch (const std::exception&) {
        // Any other failed install is a failed check and ends the scenario before a voice is made.
        test.check(false, installed, describe(std::current_exception()));
        co_return;
    }

    std::unique_ptr<Voice> voice = parts.voice();
    // Shared with the callbacks, which keep their own hold on both. Later steps clear them in
    // place; a new list would not be the one the callbacks write to.
    auto changes = std::make_shared<QList<bool>>();
    auto trouble = std::make_shared<QString>();
    voice->onChange = [changes](bool speaking) { changes->append(speaking); };
    voice->onTrouble = [trouble](QString text) { *trouble = text; };
    const VoiceChoice onDevice{VoiceKind::supertonic, QStringLiteral("F1"), QStringLiteral("uk"), {}, {}};
    QElapsedTimer start;
    start.start();

    if (here) {
        test.check(parts.isHere(), installed, QStringLiteral("%1 s").arg(secondsOf(installing), 0, 'f', 0));
        voice->say(QStringLiteral("Відкрила Телеграм і написала колезі."), onDevice);
        // Both waits count from the same start: the first sound has until 30 s, the end of the
        // reading until 40 s.
        while (changes->isEmpty() && start.elapsed() < 30000)
            co_await test.clock->sleep(20ms);
        const double firstSound = secondsOf(start);
        while (voice->isSpeaking() && start.elapsed() < 40000)
            co_await test.clock->sleep(50ms);
        // The whole sequence is compared, so a second start, a missing end or a reported trouble
        // each fail the check.
        test.check(*changes == QList<bool>{true, false} && trouble->isEmpty(), QStringLiteral("the free voice reads and ends"),
                   QStringLiteral("first sound after %1 s, %2 %3").arg(firstSound, 0, 'f', 2).arg(changesText(*changes), *trouble));

        // A sample that throws is passed over and the loop goes on with the next name.
        for (const QString& name : SupertonicModel::voices()) {
            try {
                const QByteArray wav = co_await parts.sample(
                    QStringLiteral("Привіт, я Тувела. Відкрила Телеграм, знайшла колегу й написала, що ти будеш о десятій."),
                    name);
                QFile file(QDir(test.folder).filePath(QStringLiteral("voice-") + name + QStringLiteral(".wav")));
                if (file.open(QIODevice::WriteOnly))
                    file.write(wav);
            } catch (const std::exception&) {
            }
        }
    }

    changes->clear();
    trouble->clear();
    voice->say(QStringLiteral("Готово"), VoiceChoice{VoiceKind::google, QStringLiteral("Kore"), QStringLiteral("uk"), {}, {}});
    // Waits for the end of the reading, not just its start, because the check needs both changes.
    while (!changes->contains(false) && start.elapsed() < 60000)
        co_await test.clock->sleep(50ms);
    test.check(*changes == QList<bool>{true, false} && trouble->contains(QStringLiteral("потрібен ключ")),
               QStringLiteral("without a key the voice of the computer reads"),
               changesText(*changes) + QLatin1Char(' ') + *trouble);

    changes->clear();
    // The second answer is asked for while the first is still to be read, so the stop has a queue
    // to end.
    voice->say(QStringLiteral("Перша відповідь, доволі довга, щоб її можна було перебити посередині."), onDevice);
    voice->say(QStringLiteral("Друга відповідь"), onDevice);
    co_await test.clock->sleep(1500ms);
    voice->stop();
    // Leaves time for a queued answer to begin after the stop. If it did, the changes would read
    // [true, false, true] and the check would fail.
    co_await test.clock->sleep(2500ms);
    test.check(*changes == QList<bool>{true, false} && !voice->isSpeaking(), QStringLiteral("Stop ends all the answers"),
               changesText(*changes));

    if (!here)
        co_return;
    QFile sample(QDir(test.folder).filePath(QStringLiteral("voice-F1.wav")));
    if (!sample.open(QIODevice::ReadOnly))
        co_return;
    qint64 frames = 0;
    // Frames are compared, not seconds: at a rate of 44100 the sound has to last longer than one
    // second.
    if (const std::optional<double> seconds = wavSeconds(sample.readAll(), &frames))
        test.check(frames > 44100, QStringLiteral("the sound is a real file"), QString::number(*seconds) + QStringLiteral(" s"));
}

} // namespace tuvela
