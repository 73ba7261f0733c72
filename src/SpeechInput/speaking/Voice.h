#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Kernel/Job.h"
#include "SpeechInput/speaking/Speech.h"
#include "SpeechInput/speaking/VoiceKind.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace tuvela {

struct VoiceTiming {
    Duration tick = std::chrono::milliseconds(40);
    // The system voice has gone quiet this long without telling the end.
    Duration untold = std::chrono::seconds(1);
    // A system utterance may last `perCharacter` × its length plus `grace`.
    Duration perCharacter = std::chrono::milliseconds(125);
    Duration grace = std::chrono::seconds(4);
    // A piece is cut off this long after its duration.
    Duration overrun = std::chrono::milliseconds(1500);
    // The longest piece for the voices that speak in pieces.
    int most = 220;
};

// The assistant's mouth: speaks texts strictly in the order given, each with its own voice. The
// system voice speaks a text whole; the other voices get it in pieces, the next one fetched while
// the current one plays. A failing voice hands the rest of the text to the system voice. Lives on
// the main thread.
class Voice {
public:
    using Choice = VoiceChoice;
    // The WAV audio of one piece with a voice other than the system one; not bound to a thread.
    using Sound = std::function<QCoro::Task<QByteArray>(QString text, VoiceChoice choice, Cancel cancel)>;

    using Timing = VoiceTiming;

    Voice(std::shared_ptr<SystemSynthesizer> system, std::shared_ptr<AudioOut> audio, Sound sound,
          std::shared_ptr<Clock> clock, Timing timing = {});
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Queues the text; returns at once and never fails.
    void say(const QString& text, const Choice& choice);
    // Silences at once and forgets everything queued.
    void stop();
    bool isSpeaking() const { return speaking_; }

    std::function<void(bool)> onChange = [](bool) {};      // speaking started (true) or ended
    std::function<void(QString)> onNote = [](QString) {};  // one line for the log
    std::function<void(QString)> onTrouble = [](QString) {}; // the chosen voice failed

private:
    using Life = std::weak_ptr<int>;

    QCoro::Task<void> readQueue(Life life, Cancel cancel);
    QCoro::Task<void> system(Life life, Cancel cancel, QString text, QString language);
    QCoro::Task<void> read(Life life, Cancel cancel, QStringList pieces, Choice choice);
    std::shared_ptr<Job<QByteArray>> fetch(const QString& piece, const Choice& choice);
    void begin();
    void done(quint64 utterance);

    std::shared_ptr<SystemSynthesizer> synthesizer_;
    std::shared_ptr<AudioOut> audio_;
    Sound sound_;
    std::shared_ptr<Clock> clock_;
    Timing timing_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    std::deque<std::pair<QString, Choice>> waiting_;
    std::shared_ptr<Job<>> reading_;
    std::shared_ptr<Playback> player_;
    quint64 spoken_ = 0; // the utterance handed to the system voice, 0 for none
    quint64 utterances_ = 0;
    bool speaking_ = false;
};

} // namespace tuvela
