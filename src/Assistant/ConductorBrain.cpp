#include "Assistant/Conductor.h"
#include "Assistant/ConductorShared.h"

#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"

namespace tuvela {

using namespace std::chrono_literals;

// ---- the brain

QCoro::Task<void> Conductor::readyBrain() {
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
        starting_ = Job<std::shared_ptr<Brain>>::start([made](Cancel) -> QCoro::Task<std::shared_ptr<Brain>> {
            co_await made->start();
            std::shared_ptr<Brain> started = made;
            co_return started;
        });
    }
    auto awaited = starting_;
    std::shared_ptr<Brain> started;
    std::exception_ptr failed;
    try {
        started = co_await awaited->wait();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        if (starting_ == awaited)
            starting_.reset();
        std::rethrow_exception(failed);
    }
    if (started != brain_) {
        if (starting_ != awaited) {
            // A reset came while it started: never keep it.
            started->stop();
            co_await readyBrain();
            co_return;
        }
        brain_ = started;
        requests_ = 0;
        context_ = 0;
    }
    if (starting_ == awaited)
        starting_.reset();
}

QCoro::Task<void> Conductor::warm() {
    std::exception_ptr failed;
    try {
        co_await readyBrain();
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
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
