#include "SpeechInput/speaking/Voice.h"

#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"

#include <QCoreApplication>
#include <QThread>

namespace tuvela {

namespace {

// What the owner reads: our own errors carry a Ukrainian sentence; anything else gets one.
QString troubleText(const std::exception_ptr& failure, VoiceKind kind) {
    try {
        std::rethrow_exception(failure);
    } catch (const TuvelaError& error) {
        return error.message();
    } catch (...) {
        return VoiceKinds::title(kind) + QStringLiteral(": не вдалося озвучити");
    }
}

} // namespace

Voice::Voice(std::shared_ptr<SystemSynthesizer> system, std::shared_ptr<AudioOut> audio, Sound sound,
             std::shared_ptr<Clock> clock, Timing timing)
    : synthesizer_(std::move(system)), audio_(std::move(audio)), sound_(std::move(sound)), clock_(std::move(clock)),
      timing_(timing) {
    // The end notice may come from the synthesizer's thread; it only clears `spoken_` here.
    Life life = life_;
    synthesizer_->onDone = [this, life](quint64 utterance) {
        // Told on the main thread it takes effect at once, so the watch never mistakes a told
        // end for a lost one.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            done(utterance);
            return;
        }
        onMain([this, life, utterance] {
            if (life.lock())
                done(utterance);
        });
    };
}

Voice::~Voice() {
    if (reading_)
        reading_->cancel();
    synthesizer_->onDone = nullptr;
    if (player_)
        player_->stop();
}

void Voice::say(const QString& text, const Choice& choice) {
    waiting_.emplace_back(text, choice);
    if (reading_)
        return;
    Life life = life_;
    reading_ = Job<>::start([this, life](Cancel cancel) { return readQueue(life, cancel); });
}

void Voice::stop() {
    waiting_.clear();
    if (reading_) {
        reading_->cancel();
        reading_ = nullptr;
    }
    if (player_) {
        player_->stop();
        player_ = nullptr;
    }
    spoken_ = 0;
    synthesizer_->stop();
    if (speaking_) {
        speaking_ = false;
        onChange(false);
    }
}

void Voice::begin() {
    if (!speaking_) {
        speaking_ = true;
        onChange(true);
    }
}

void Voice::done(quint64 utterance) {
    if (spoken_ == utterance)
        spoken_ = 0;
}

QCoro::Task<void> Voice::readQueue(Life life, Cancel cancel) {
    while (life.lock() && !cancel.cancelled() && !waiting_.empty()) {
        const QString text = waiting_.front().first;
        const Choice choice = waiting_.front().second;
        waiting_.pop_front();
        if (choice.kind == VoiceKind::system) {
            co_await system(life, cancel, text, choice.language);
        } else {
            const QStringList pieces = VoiceKinds::pieces(text, timing_.most);
            co_await read(life, cancel, pieces, choice);
        }
    }
    if (!life.lock() || cancel.cancelled())
        co_return;
    reading_ = nullptr;
    if (speaking_) {
        speaking_ = false;
        onChange(false);
    }
}

QCoro::Task<void> Voice::system(Life life, Cancel cancel, QString text, QString language) {
    const std::shared_ptr<Clock> clock = clock_;
    const quint64 utterance = ++utterances_;
    const Instant start = clock->now();
    const Duration longest = timing_.perCharacter * characterCount(text) + timing_.grace;
    spoken_ = utterance;
    begin();
    synthesizer_->speak(utterance, text, VoiceKinds::locale(language));
    while (spoken_ == utterance && !cancel.cancelled()) {
        co_await clock->sleep(timing_.tick, cancel);
        if (!life.lock())
            co_return;
        const Duration t = clock->now() - start;
        if (spoken_ == utterance && t > timing_.untold && !synthesizer_->speaking()) {
            onNote(QStringLiteral("the end of the speech was not told"));
            co_return;
        }
        if (t > longest && !cancel.cancelled()) {
            onNote(QStringLiteral("the speech does not end by itself"));
            synthesizer_->stop();
            co_return;
        }
    }
}

std::shared_ptr<Job<QByteArray>> Voice::fetch(const QString& piece, const Choice& choice) {
    Sound sound = sound_;
    return Job<QByteArray>::start(
        [sound, piece, choice](Cancel cancel) -> QCoro::Task<QByteArray> { return sound(piece, choice, cancel); });
}

QCoro::Task<void> Voice::read(Life life, Cancel cancel, QStringList pieces, Choice choice) {
    if (pieces.isEmpty())
        co_return;
    const std::shared_ptr<Clock> clock = clock_;
    std::shared_ptr<Job<QByteArray>> current = fetch(pieces[0], choice);
    std::shared_ptr<Job<QByteArray>> next;
    for (qsizetype i = 0;; ++i) {
        std::exception_ptr failure;
        QByteArray wav;
        try {
            QByteArray got = co_await current->wait();
            wav = std::move(got);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!life.lock() || cancel.cancelled())
            co_return;
        std::shared_ptr<Playback> player;
        if (!failure) {
            if (i + 1 < pieces.size())
                next = fetch(pieces[i + 1], choice);
            try {
                player = audio_->open(wav);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (!failure) {
            player_ = player;
            begin();
            if (!player->play())
                failure = std::make_exception_ptr(TuvelaError(QStringLiteral("звук не відтворюється")));
        }
        if (failure) {
            // The failed piece and all after it are said once by the system voice.
            player_ = nullptr;
            onNote(QStringLiteral("voice ") + VoiceKinds::rawValue(choice.kind) + QStringLiteral(": ") +
                   describe(failure));
            onTrouble(troubleText(failure, choice.kind));
            const QString rest = pieces.mid(i).join(QLatin1Char(' '));
            co_await system(life, cancel, rest, choice.language);
            if (next)
                next->cancel();
            co_return;
        }
        const Instant deadline = clock->now() + player->duration() + timing_.overrun;
        while (player->playing() && clock->now() < deadline && !cancel.cancelled()) {
            co_await clock->sleep(timing_.tick, cancel);
            if (!life.lock())
                co_return;
        }
        player->stop();
        if (cancel.cancelled()) {
            if (next)
                next->cancel();
            co_return;
        }
        player_ = nullptr;
        if (i + 1 >= pieces.size())
            co_return;
        current = next;
        next = nullptr;
    }
}

} // namespace tuvela
