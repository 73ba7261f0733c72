#pragma once

// Readable values in test failures.

#include "AssistantContracts/Describe.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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
inline void PrintTo(const Command& command, std::ostream* os) { *os << describe(command).toStdString(); }
inline void PrintTo(const AgentEvent& event, std::ostream* os) { *os << describe(event).toStdString(); }
inline void PrintTo(const Target& target, std::ostream* os) { *os << describe(target).toStdString(); }
} // namespace tuvela
