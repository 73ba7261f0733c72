#pragma once

// What the conductor's source files share: the state of one utterance and of a live handover.

#include "Assistant/Conductor.h"

#include <climits>

namespace tuvela {

struct Conductor::Utterance {
    bool ended = false;
    bool cancelled = false;
    bool wantsMore = false;
    std::optional<QString> sent;
    std::optional<QString> opening;
    QSet<QString> opened;
    QList<std::pair<QString, std::shared_ptr<Job<QString>>>> openings;
    QStringList done;
    std::optional<QString> outcome;
    std::shared_ptr<Job<Observation>> early;
    QString before;
    bool speaking = false;
    bool handed = false;
    // Handed over with a text written for the owner, which may be a password: the log shows no
    // typed text of its work.
    bool hidesTyped = false;
};

struct Conductor::Handed {
    Ref u;
    QString text;
    QString phrase;
};

namespace conducting {

inline constexpr int largest = INT_MAX;

inline bool startsFailed(const QString& line) {
    return line.startsWith(QLatin1String("failed")) || line.startsWith(QLatin1String("not confirmed"));
}

} // namespace conducting

} // namespace tuvela
