#pragma once

#include "AssistantContracts/Body.h"

#include <QList>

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

    QCoro::Task<Observation> observe(bool afterActing, Cancel = never()) override {
        observations << afterActing;
        co_return Observation(shown); // a copy: QCoro 0.8 moves from any lvalue given to co_return
    }
    QCoro::Task<QString> perform(Command command, Cancel = never()) override {
        performed << command;
        if (during)
            during(command);
        co_return answer(command);
    }
};

} // namespace tuvela::test
