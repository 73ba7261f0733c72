#pragma once

#include "AssistantContracts/Body.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace tuvela::test {

// A body that records what it is asked and answers as the test says.
class RecordingBody final : public Body {
public:
    Observation shown{QStringLiteral("[front] Editor")};
    QList<bool> observations;            // the afterActing flag of every observe
    QList<Command> performed;            // every command, in order
    std::function<QString(const Command&)> answer = [](const Command&) { return QStringLiteral("ok"); };
    std::function<void(const Command&)> during; // runs inside perform, before it answers
    // When set, perform awaits it for its answer, with the caller's token: a command that waits.
    std::function<QCoro::Task<QString>(Command, Cancel)> acting;
    int stops = 0;

    QCoro::Task<Observation> observe(bool afterActing, Cancel = never()) override {
        observations << afterActing;
        co_return Observation(shown); // a copy: QCoro 0.8 moves from any lvalue given to co_return
    }
    QCoro::Task<QString> perform(Command command, Cancel cancel = never()) override {
        performed << command;
        if (during)
            during(command);
        if (acting) {
            QString answered = co_await acting(command, cancel);
            co_return answered;
        }
        co_return answer(command);
    }
    void stop() override { ++stops; }
};

} // namespace tuvela::test
