#pragma once

#include "AssistantContracts/Command.h"
#include "AssistantContracts/Observation.h"
#include "Kernel/Cancel.h"

#include <qcoro/qcorotask.h>

namespace tuvela {

// The side that sees the screen and acts on it, one call at a time. `cancel` is the calling
// task's token: when it fires, the call's waits end at once ("failed: stopped").
class Body {
public:
    virtual ~Body() = default;

    // `afterActing`: the observation follows the model's own actions.
    virtual QCoro::Task<Observation> observe(bool afterActing, Cancel cancel = never()) = 0;
    // Performs one command; returns its one-line English result.
    virtual QCoro::Task<QString> perform(Command command, Cancel cancel = never()) = 0;
    // Ends the waits of every call under way, whoever made it.
    virtual void stop() = 0;
};

} // namespace tuvela
