#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

class SelfTest;
class Voice;

// What the on-device voice scenario drives: the voice's install (shared by the application), and
// a voice of the answers made as the application makes it.
struct OnDeviceVoice {
    std::function<bool()> isHere;
    std::function<QCoro::Task<void>()> remove;
    std::function<QCoro::Task<void>()> install;
    std::function<QCoro::Task<QByteArray>(QString text, QString voice)> sample;
    std::function<std::unique_ptr<Voice>()> voice;

    // The application's own: the shared on-device voice and the desktop's voice of the answers.
    static OnDeviceVoice standard();
};

// The on-device neural voice end to end: it is not here before it is asked for, it installs, it
// reads and ends, it renders the ten voice samples, a cloud voice without a key falls back to the
// system voice and says why, a stop ends every queued answer, and a sample is a real sound file.
// A download that cannot reach its host is a SKIP line with the download's reason; the checks
// that need no download still run.
QCoro::Task<void> onDeviceVoice(SelfTest& test, OnDeviceVoice parts);
QCoro::Task<void> voices(SelfTest& test);

// "[true, false]": the textual form of the voice's changes.
QString changesText(const QList<bool>& changes);

// The length in seconds of a WAV file's sound, or nothing when the bytes are no PCM WAV.
std::optional<double> wavSeconds(const QByteArray& wav, qint64* frames = nullptr);

} // namespace tuvela
