/*
 * Decides how the user is heard and switches listening on and off. turnOn settles the kind of
 * talk, then either hands over to startTalk for a live service or runs startUp with a recogniser
 * of its own. A start suspends several times, so each one carries a session number: turnOff and
 * newer starts raise session_, and a start that finds another number there gives up. earsBy_
 * records which session holds the listener, so that a late start closes only what it opened
 * itself.
 */
#include "Tuvela/Core/Controller.h"

#include "Kernel/Computer.h"
#include "Kernel/TuvelaError.h"
#include "Live/LiveTalk.h"
#include "SpeechInput/hearing/AppleSpeech.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/NextStep.h"

namespace tuvela {

namespace {

// A listener start that a stop overtook: nothing to tell.
bool isCancelled(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        // Rethrowing is how the type behind an exception_ptr can be examined; a null pointer must
        // not get this far.
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// An explicit setting wins. Without one, installed on-device hearing implies Talk::mac, and with
// neither there is no talk, which canTalk reports as false.
std::optional<Talk> Controller::chosenTalk() const {
    if (settings_.talk)
        return settings_.talk;
    if (hearsHere_)
        return Talk::mac;
    return std::nullopt;
}

bool Controller::canTalk() const {
    const std::optional<Talk> talk = chosenTalk();
    if (!talk)
        return false;
    switch (*talk) {
    case Talk::gemini: return !parts_.keychain->keyNow(QStringLiteral("gemini")).isEmpty();
    case Talk::openai: return !parts_.keychain->keyNow(QStringLiteral("openai")).isEmpty();
    case Talk::mac:
        switch (settings_.recognizer) {
        case RecognizerKind::parakeet: return hearsHere_;
        case RecognizerKind::apple: return AppleSpeech::availableHere();
        case RecognizerKind::server: return true;
        }
    }
    return false;
}

bool Controller::ready(std::optional<Talk> talk) {
    if (canTalk())
        return true;
    // This system has no recogniser of its own: say so rather than start and fail later.
    if (talk == Talk::mac && settings_.recognizer == RecognizerKind::apple)
        tell(Computer::noSystemRecognizer());
    return false;
}

std::shared_ptr<Recognizer> Controller::makeRecognizer(RecognizerKind kind) {
    const QString key =
        kind == RecognizerKind::server ? parts_.keychain->keyNow(QStringLiteral("speech-server")) : QString();
    return parts_.recognizer(kind, settings_, key);
}

void Controller::turnOn() {
    if (isOn())
        return;
    QPointer<Controller> self(this);
    Job<>::start([self](Cancel) -> QCoro::Task<void> {
        if (self)
            co_await self->readContacts(true);
    });
    // Corrects the flag downwards only, for hearing that has gone since it was set. It comes
    // before chosenTalk and ready, which both depend on hearsHere_.
    if (hearsHere_ && !parts_.onDevice.hearsHere()) {
        hearsHere_ = false;
        emit changed();
    }
    const std::optional<Talk> talk = chosenTalk();
    if (!ready(talk)) {
        onUnready();
        return;
    }
    conductor_->setPhase(Conductor::Phase::preparing);
    conductor_->setHeard(QString());
    conductor_->setMessage(QStringLiteral("Готуюсь…"));
    // The dereference is sound because ready has returned true, and canTalk refuses an empty talk.
    if (auto service = Talks::service(*talk)) {
        startTalk(*service);
        return;
    }
    // The kept recogniser serves only while it is of the kind the settings name (a live talk's
    // early hearing may have left an on-device one there).
    const RecognizerKind kind = settings_.recognizer;
    // If hearEarly left a parakeet recogniser and the settings name apple, the kinds differ and a
    // new one is built.
    if (!recognizer_ || recognizerKind_ != kind) {
        recognizer_ = makeRecognizer(kind);
        recognizerKind_ = kind;
    }
    // If this start gets 5 and turnOff then raises session_ to 6, the start sees 6 != 5 when it
    // resumes and counts as stale.
    const int session = ++session_;
    std::shared_ptr<Recognizer> recognizer = recognizer_;
    switching_ = Job<>::start([self, session, recognizer](Cancel cancel) -> QCoro::Task<void> {
        if (self)
            co_await self->startUp(session, recognizer, cancel);
    });
}

QCoro::Task<void> Controller::startUp(int session, std::shared_ptr<Recognizer> recognizer, Cancel cancel) {
    QPointer<Controller> self(this);
    // A start-up that was turned off, or overtaken by a newer one, touches nothing any more.
    auto stale = [self, session, cancel] { return !self || cancel.cancelled() || self->session_ != session; };
    std::shared_ptr<Conductor> conductor = conductor_;
    // The warm-up ends with the start-up: turned off, overtaken or failed, it shows nothing.
    const ChildJob warming(cancel, [conductor](Cancel own) -> QCoro::Task<void> { co_await conductor->warm(own); });

    std::exception_ptr failed;
    try {
        co_await recognizer->prepare();
    } catch (...) {
        failed = std::current_exception();
    }
    // The controller may be gone after any co_await, so this test has to precede every use of a
    // member.
    if (stale())
        co_return;
    if (failed) {
        startFailed(session, failed);
        co_return;
    }
    if (settings_.speak && settings_.voiceKind == VoiceKind::supertonic && speaksHere_ && parts_.onDevice.prepareVoice) {
        auto prepare = parts_.onDevice.prepareVoice;
        // A job of its own, with errors swallowed: listening neither waits for the voice to get
        // ready nor fails because of it.
        Job<>::start([prepare](Cancel) -> QCoro::Task<void> {
            try {
                co_await prepare();
            } catch (...) {
            }
        });
    }
    // The lambda holds its own reference, so a phrase in progress keeps its recogniser even if
    // recognizer_ is replaced.
    conductor_->recognise = [recognizer](Conductor::Samples samples) -> QCoro::Task<QString> {
        QString text = co_await recognizer->text(std::move(samples));
        co_return text;
    };
    conductor_->isLive = recognizer->isLive();
    ears_->silence = recognizer->isLive() ? 1.0 : 0.7;
    // Only a live recogniser hears a phrase while it is spoken.
    ears_->partials = recognizer->isLive();
    // Claimed before the wait, so that the paths below can tell whose listener it is. If session 5
    // is still waiting when session 7 claims the listener, 5 finds earsBy_ at 7 and leaves it
    // open.
    earsBy_ = session;
    try {
        co_await ears_->start(true);
    } catch (...) {
        failed = std::current_exception();
    }
    if (stale() || isCancelled(failed)) {
        // Listening was turned off while the microphone opened: close it, unless a newer start
        // has the listener now.
        if (self && self->earsBy_ == session) {
            self->ears_->stop();
            self->earsBy_ = 0;
        }
        co_return;
    }
    if (failed) {
        startFailed(session, failed);
        co_return;
    }
    conductor_->startListening();
    parts_.log->add(QStringLiteral("listens by itself, ") + RecognizerKinds::rawValue(settings_.recognizer));
    // Returning earlier would end the warm-up with this scope. While it waits here, a cancel from
    // turnOff still reaches it.
    co_await warming.wait();
}

void Controller::startFailed(int session, std::exception_ptr error) {
    if (session != session_)
        return;
    // When prepare failed, this session has not claimed the listener yet and there is nothing to
    // close.
    if (earsBy_ == session) {
        ears_->stop();
        earsBy_ = 0;
    }
    const QString text = NextStep::added(describe(error));
    conductor_->setPhase(Conductor::Phase::off);
    conductor_->setMessage(text);
    onAnswer(text, false);
    parts_.log->add(QStringLiteral("start failed: ") + text);
}

void Controller::turnOff() {
    // Raised first, so that a start resumed by the cancel or the stops below already finds itself
    // out of date.
    ++session_;
    if (switching_) {
        switching_->cancel();
        switching_.reset();
    }
    if (talk_) {
        // Moved out before stop, so talk_ is already empty if stopping leads back here through
        // onEnd, and the same talk is not stopped twice.
        auto talk = std::move(talk_);
        talk->stop();
    }
    ears_->stop();
    earsBy_ = 0;
    conductor_->stopListening();
    mac_->erase();
    pointer_->hide();
    if (pulse_.level() != 0)
        pulse_.setLevel(0);
    conductor_->setMessage(QStringLiteral("Тувела"));
    conductor_->onChange();
}

} // namespace tuvela
