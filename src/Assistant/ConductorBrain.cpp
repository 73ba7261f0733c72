#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"

namespace tuvela {

using namespace std::chrono_literals;

// ---- the brain

QCoro::Task<void> Conductor::readyBrain(Cancel cancel) {
    if (brain_ && brain_->isAlive() && requests_ <= 14 && !isStale())
        co_return;
    if (!starting_) {
        if (brain_) {
            brain_->stop();
            brain_.reset();
        }
        std::shared_ptr<Brain> made = makeBrain();
        // What the brain tells the owner while it works (its program retrying to reach its
        // service) is shown as the message, from the main thread.
        std::weak_ptr<Conductor> weak = weak_from_this();
        std::weak_ptr<Brain> teller = made;
        made->setOnNotice([weak, teller](const QString& text) {
            onMain([weak, teller, text] {
                auto self = weak.lock();
                if (self && self->work_ && self->brain_ && self->brain_ == teller.lock())
                    self->setMessage(text);
            });
        });
        // The program's or service's own words behind what the owner was told go to the log.
        made->setOnLog([weak](const QString& text) {
            onMain([weak, text] {
                if (auto self = weak.lock())
                    self->log(QStringLiteral("brain: ") + text);
            });
        });
        starting_ = Job<std::shared_ptr<Brain>>::start([made](Cancel cancel) -> QCoro::Task<std::shared_ptr<Brain>> {
            co_await made->start();
            if (cancel.cancelled()) {
                // Given up while it started: nobody keeps it, so its program ends here.
                made->stop();
                throw Cancelled();
            }
            std::shared_ptr<Brain> started = made;
            co_return started;
        });
    }
    auto awaited = starting_;
    std::shared_ptr<Brain> started;
    std::exception_ptr failed;
    ++brainWaiters_;
    try {
        started = co_await awaited->wait(cancel);
    } catch (...) {
        failed = std::current_exception();
    }
    --brainWaiters_;
    if (failed && !cancel.cancelled() && awaited->cancelled()) {
        // A reset gave that start up meanwhile: start afresh.
        if (starting_ == awaited)
            starting_.reset();
        co_await readyBrain(cancel);
        co_return;
    }
    if (failed) {
        // The last waiter giving up gives up the start too.
        if (starting_ == awaited && (!cancel.cancelled() || brainWaiters_ == 0)) {
            if (cancel.cancelled())
                awaited->cancel();
            starting_.reset();
        }
        std::rethrow_exception(failed);
    }
    if (started != brain_) {
        if (starting_ != awaited) {
            // A reset came while it started: never keep it.
            started->stop();
            co_await readyBrain(cancel);
            co_return;
        }
        brain_ = started;
        requests_ = 0;
        context_ = 0;
    }
    if (starting_ == awaited)
        starting_.reset();
}

QCoro::Task<void> Conductor::warm(Cancel cancel) {
    std::exception_ptr failed;
    try {
        co_await readyBrain(cancel);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed && !cancel.cancelled()) {
        setMessage(describe(failed));
        setAnswer(describe(failed));
        log(QStringLiteral("brain failed: ") + describe(failed));
    }
}

void Conductor::resetBrain() {
    stopWork();
    if (brain_)
        brain_->stop();
    brain_.reset();
    if (starting_) {
        starting_->cancel();
        starting_.reset();
    }
}

void Conductor::used(const Tokens& tokens, const std::shared_ptr<Brain>& brain) {
    if (!brain || brain != brain_ || (tokens.input == 0 && tokens.cached == 0 && tokens.output == 0))
        return;
    context_ = tokens.input + tokens.cached;
    renewalCheck();
}

void Conductor::renewalCheck() {
    if (work_ || !listening_ || context_ <= mostContext)
        return;
    log(QStringLiteral("a new session after %1 tokens").arg(context_));
    context_ = 0;
    requests_ = conducting::largest;
    std::weak_ptr<Conductor> weak = weak_from_this();
    Job<>::start([weak](Cancel) -> QCoro::Task<void> {
        co_await Later{};
        if (auto self = weak.lock())
            co_await self->warm();
    });
}

} // namespace tuvela
