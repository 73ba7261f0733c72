#pragma once

#include "Kernel/Cancel.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tuvela {

// Checks (yes or no, or a richer answer) that run at the same time, one per key, each answer told as soon as it
// arrives. A round ends with `stop` (or the owner's end): its checks are cancelled and their
// answers dropped. Main thread only.
template <typename Key, typename Answer = bool>
class Checks {
public:
    using Check = std::function<QCoro::Task<Answer>(Key, Cancel)>;

    explicit Checks(Check check) : check_(std::move(check)) {}
    ~Checks() { stop(); }
    Checks(const Checks&) = delete;
    Checks& operator=(const Checks&) = delete;

    std::function<void(const Key&, const Answer&)> onAnswer = [](const Key&, const Answer&) {};

    // Starts a check for each key not yet checked in this round.
    void start(const QList<Key>& keys) {
        for (const Key& key : keys) {
            if (started_.contains(key))
                continue;
            started_.append(key);
            running_.append(key);
            one(this, check_, round_, key);
        }
    }
    // Ends the round; the next `start` checks every key again.
    void stop() {
        round_.cancel();
        round_ = Cancel();
        started_.clear();
        running_.clear();
    }
    bool isRunning(const Key& key) const { return running_.contains(key); }
    bool isIdle() const { return running_.isEmpty(); }

private:
    // The task runs on by itself; `self` is touched only while its round is live, and the round
    // ends before the owner goes.
    static QCoro::Task<void> one(Checks* self, Check check, Cancel round, Key key) {
        QCoro::Task<Answer> asking = check(key, round);
        const Answer answer = co_await std::move(asking);
        if (round.cancelled())
            co_return;
        self->running_.removeAll(key);
        self->onAnswer(key, answer);
    }

    Check check_;
    Cancel round_;
    QList<Key> started_;
    QList<Key> running_;
};

} // namespace tuvela
