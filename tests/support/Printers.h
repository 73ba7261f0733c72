#pragma once

// Readable values in test failures.

#include "AssistantContracts/AgentEvent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << "bytes(" << bytes.size() << ")"; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "[";
    for (const auto& s : list)
        *os << '"' << s.toStdString() << "\", ";
    *os << "]";
}

namespace tuvela {
std::string debugText(const Target& target);
std::string debugText(const Command& command);
std::string debugText(const AgentEvent& event);
inline void PrintTo(const Command& command, std::ostream* os) { *os << debugText(command); }
inline void PrintTo(const AgentEvent& event, std::ostream* os) { *os << debugText(event); }
inline void PrintTo(const Target& target, std::ostream* os) { *os << debugText(target); }
} // namespace tuvela
