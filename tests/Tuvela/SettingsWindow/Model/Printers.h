#pragma once

#include "support/Printers.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <ostream>

namespace tuvela {

inline void PrintTo(const CardState& state, std::ostream* os) {
    switch (state.kind) {
    case CardState::Kind::needs: *os << "needs \"" << state.text.toStdString() << '"'; break;
    case CardState::Kind::ready: *os << "ready"; break;
    case CardState::Kind::unknown: *os << "unknown"; break;
    }
}

inline void PrintTo(const HostAnswer& answer, std::ostream* os) {
    *os << (answer.up ? "up" : "not up") << " \"" << answer.trouble.toStdString() << '"';
}

} // namespace tuvela
