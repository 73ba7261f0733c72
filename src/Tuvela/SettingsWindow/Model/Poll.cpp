#include "Tuvela/SettingsWindow/Model/Poll.h"

namespace tuvela {

Poll::Poll(std::shared_ptr<Clock> clock, Duration every) : clock_(std::move(clock)), every_(every) {}

void Poll::start() {
    if (running_)
        return;
    running_ = true;
    round_ = Cancel();
    loop(this, clock_, every_, round_);
}

void Poll::stop() {
    round_.cancel();
    running_ = false;
}

QCoro::Task<void> Poll::loop(Poll* self, std::shared_ptr<Clock> clock, Duration every, Cancel round) {
    // `self` is touched only while the round is live; it ends before the poll goes.
    while (true) {
        const bool slept = co_await clock->sleep(every, round);
        if (!slept || round.cancelled())
            co_return;
        self->onTick();
        if (round.cancelled())
            co_return;
    }
}

} // namespace tuvela
