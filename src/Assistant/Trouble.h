#pragma once

#include "ProcessKit/Launch.h"

#include <QString>

namespace tuvela {

// Why an agent program cannot answer, as its own machine-readable fields say (never its English
// text, which is written for its own terminal).
enum class Trouble { signedOut, offline, refused };

// An agent program as the owner knows it.
struct AgentProgram {
    QString title;   // "Claude"
    QString program; // what the owner signs in to: "claude"
    QString place;   // "на цьому комп'ютері", or "на " and the other computer's name

    // The program run by `launch`: here, or on the host its ssh command line names.
    static AgentProgram of(const QString& title, const QString& program, const Launch& launch);
};

// The one sentence the owner is shown for `trouble`.
QString sentence(Trouble trouble, const AgentProgram& agent);
// Told once while the program keeps retrying to reach its service.
QString retryNotice(const AgentProgram& agent);
// An open answer given up because the program only retried its service all along.
QString silentWhileRetrying(const AgentProgram& agent);
// What follows "Модель відключилась: " when the program ended with `status`: the code and what
// to do. The program's own words on standard error are for the log, never for this sentence.
QString exitSentence(int status);

} // namespace tuvela
