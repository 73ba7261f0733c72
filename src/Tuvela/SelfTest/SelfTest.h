#pragma once

#include "Tuvela/SelfTest/Lines.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

// The built-in end-to-end self-test: runs its scenarios against the real parts, prints one line
// per check ("PASS", "FAIL" or "SKIP" with the check's name and a detail), then "ALL PASS" or
// "FAILED: " with the count, and ends the event loop with status 0 when nothing failed, else 1.
// While it runs, its settings, notebooks, voices and models live under its own folder and the
// owner's clipboard is given back at the end.
class SelfTest {
public:
    // `hearing`: only the hearing and on-device voice scenarios.
    SelfTest(QString folder, bool hearing);
    QCoro::Task<void> run();

    // One check line; a failure is counted.
    void check(bool holds, const QString& name, const QString& detail);
    // A scenario that cannot run here; it counts for nothing.
    void skip(const QString& scenario, const QString& reason);

    const QString folder;
    const bool hearing;
    int failures = 0;
    int checks = 0;
};

// The CPU-load measurement: prints one line per state and returns.
namespace LoadTest {
QCoro::Task<void> run(QString folder);
}

} // namespace tuvela
