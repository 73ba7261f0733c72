#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

#include "Kernel/TuvelaError.h"

namespace tuvela {

using namespace std::chrono_literals;

const QString Conductor::nothing = QStringLiteral("nothing to do or say: ");

Conductor::Conductor(std::shared_ptr<Body> body, std::shared_ptr<Clock> clock, Timings timings)
    : makeBrain([]() -> std::shared_ptr<Brain> { throw TuvelaError(QStringLiteral("Модель не вибрана")); }),
      body_(std::move(body)),
      clock_(std::move(clock)),
      timings_(timings),
      utterance_(std::make_shared<Utterance>()) {}

Conductor::~Conductor() { timers_.cancel(); }

// Observable fields: every assignment tells the owner, even when the value is the same.
void Conductor::setPhase(Phase value) {
    phase_ = value;
    onChange();
}
void Conductor::setHeard(const QString& value) {
    heard_ = value;
    onChange();
}
void Conductor::setMessage(const QString& value) {
    message_ = value;
    onChange();
}
void Conductor::setAnswer(const QString& value) {
    answer_ = value;
    onChange();
}
void Conductor::setDoing(std::optional<Doing> value) {
    doing_ = value;
    onChange();
}
void Conductor::setEnding(std::optional<Ending> value) {
    ending_ = value;
    onChange();
}

void Conductor::endWith(Ending value) {
    setEnding(value);
    int number = ++endings_;
    std::weak_ptr<Conductor> weak = shared_from_this();
    auto clock = clock_;
    const Duration shown = timings_.endingShown;
    Cancel timers = timers_;
    Job<>::start([weak, number, clock, shown, timers](Cancel) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(shown, timers);
        auto self = weak.lock();
        if (slept && self && self->endings_ == number)
            self->setEnding(std::nullopt);
    });
}

void Conductor::settle() {
    setPhase(listening_ ? Phase::listening : Phase::off);
    setDoing(std::nullopt);
}

// ---- listening and stopping

void Conductor::startListening() {
    listening_ = true;
    setPhase(Phase::listening);
    setMessage(QStringLiteral("Слухаю"));
}

void Conductor::stopListening() {
    listening_ = false;
    stopWork();
    setPhase(Phase::off);
    setEnding(std::nullopt);
    voiceIsOn_ = false;
    overheard_.reset();
    handed_.reset();
    phrase_.clear();
    setHeard(QString());
    board_.reset();
    setAnswer(QString());
}

void Conductor::stopWork(std::optional<QString> note) {
    ++stops_;
    utterance_->cancelled = true;
    if (workFor_)
        workFor_->cancelled = true;
    ++run_;
    if (work_) {
        work_->cancel();
        work_.reset();
    }
    // Whatever the body does for the stopped work ends too: waits, an early look, an at-once write.
    body_->stop();
    if (quick_) {
        quick_->cancel();
        quick_.reset();
    }
    if (brain_)
        brain_->cancel();
    hush();
    asked_ = false;
    cut_.reset();
    expecting_ = false;
    if (phase_ != Phase::preparing)
        settle();
    if (note)
        setMessage(*note);
}

void Conductor::closeAnswer() {
    board_.reset();
    setAnswer(QString());
}

} // namespace tuvela
