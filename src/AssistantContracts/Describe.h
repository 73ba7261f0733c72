#pragma once

#include "AssistantContracts/AgentEvent.h"

#include <QString>

namespace tuvela {

// Short English descriptions naming the case and its values, for log lines and the lines that
// tell the model what was already done. `hideTyped` replaces text typed into a field with
// "(hidden)", for a field whose content must not reach the log.
QString describe(const Target& target);
QString describe(const Command& command, bool hideTyped = false);
QString describe(const AgentEvent& event, bool hideTyped = false);

} // namespace tuvela
