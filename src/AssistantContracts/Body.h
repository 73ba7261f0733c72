#pragma once

#include "AssistantContracts/Command.h"
#include "AssistantContracts/Observation.h"

#include <qcoro/qcorotask.h>

namespace tuvela {

// The side that sees the screen and acts on it, one call at a time.
class Body {
public:
    virtual ~Body() = default;

    // `afterActing`: the observation follows the model's own actions.
    virtual QCoro::Task<Observation> observe(bool afterActing) = 0;
    // Performs one command; returns its one-line English result.
    virtual QCoro::Task<QString> perform(Command command) = 0;
    // Ends the waits of the call under way: the work that asked for it was stopped.
    virtual void stop() {}
};

} // namespace tuvela
