#pragma once

#include "AssistantContracts/AgentEvent.h"
#include "AssistantContracts/Body.h"
#include "AssistantContracts/Brain.h"
#include "Kernel/Cancel.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

// Carries one request to its end: shows the brain the request and the screen, performs every
// command line of its answer on the body as soon as the line is complete, and goes on turn by
// turn until the model finishes, asks, waits for more, fails, or the turn limit is reached.
// Reports everything through `onEvent`; returns nothing and throws nothing.
class Agent final {
public:
    using EventSink = std::function<QCoro::Task<void>(AgentEvent)>;
    using BeforeActing = std::function<QCoro::Task<void>(const Command&)>;

    Agent(std::shared_ptr<Brain> brain, std::shared_ptr<Body> body, EventSink onEvent);

    // The most turns one run may take.
    int maxTurns = 40;
    // Awaited before every command of the general path (all but say, ask, done, look and more).
    BeforeActing beforeActing;

    // Runs the request; `cancel` is the surrounding task's token: a cancelled run stops quietly,
    // with no closing event.
    QCoro::Task<void> run(QString request, std::optional<Observation> first = std::nullopt, Cancel cancel = never());

    static const QString reminder;
    static const QString tooManySteps;
    static const QString noAction;

private:
    struct Answer;
    QCoro::Task<void> handle(const QString& line, Answer& answer, const Observation& observation, Cancel cancel);

    std::shared_ptr<Brain> brain_;
    std::shared_ptr<Body> body_;
    EventSink onEvent_;
};

} // namespace tuvela
