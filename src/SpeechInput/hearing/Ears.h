#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Kernel/Stream.h"
#include "SpeechInput/hearing/Microphone.h"
#include "SpeechInput/hearing/PhraseCutter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tuvela {

struct EarsTiming {
    Duration watch = std::chrono::seconds(1);
    Duration deadAfter = std::chrono::milliseconds(2500); // a microphone silent this long is reopened
    std::size_t rehearsalPiece = 1600;
};

// The listener: microphone (or fed samples) in, phrases out. The detection runs on one thread
// kept for the program's life; every callback is delivered on the main thread, where the
// listener lives, and none after `stop` (for that run) or after the listener is destroyed.
class Ears {
public:
    explicit Ears(std::shared_ptr<Clock> clock = Clock::system(), EarsTiming timing = {});
    ~Ears();
    Ears(const Ears&) = delete;
    Ears& operator=(const Ears&) = delete;

    std::function<void()> onSpeechStart = [] {};
    std::function<void(const Samples&, bool paused)> onPartial = [](const Samples&, bool) {};
    double silence = 0.7; // seconds of silence that end a phrase; read when listening starts
    // Whether the open phrase goes to `onPartial` while it is spoken; read when listening starts.
    // An owner whose recogniser takes only finished phrases turns it off: the detector then has no
    // speech probability to work out, which halves its work while someone speaks.
    bool partials = true;
    std::function<void(const Samples&)> onPhrase = [](const Samples&) {};
    std::function<void(float)> onLevel = [](float) {};
    std::function<void(const QString&)> onError = [](const QString&) {};
    std::function<void(const QString&)> onNote = [](const QString&) {};
    // While true nothing is heard and an open phrase is dropped. Any thread may set it.
    void setDeaf(bool deaf);
    bool deaf() const;

    // Where the detector and the microphone come from (the real ones unless a test says otherwise).
    std::function<std::shared_ptr<VoiceDetector>()> makeDetector;
    std::function<std::unique_ptr<Microphone>()> makeMicrophone;

    // Starts listening on a stopped listener; with `microphone` false only `hear` feeds it. A
    // detector that cannot be made fails it with the detector's error. After a failure the caller
    // calls `stop`. A start that `stop` (or a newer start) overtakes while it waits sets up
    // nothing and ends with Cancelled.
    QCoro::Task<void> start(bool microphone);
    // 16 kHz mono samples from outside; dropped when not listening.
    void hear(Samples samples);
    // Runs a recording through the same detection at real-time pace; returns when all of it has
    // been processed. Throws Cancelled when `cancel` fires or the listener is destroyed meanwhile.
    QCoro::Task<void> rehearse(Samples samples, Cancel cancel = never());
    void stop();

    bool listening() const;

    struct Core;
    struct Run;

private:
    // The owner's speech callbacks for a new run.
    PhraseCutter::Callbacks heard() const;
    static void reopen(const std::shared_ptr<Core>& core, const QString& reason,
                       const std::function<void(const QString&)>& note, const std::function<void(const QString&)>& error);

    std::shared_ptr<Core> core_;
};

} // namespace tuvela
