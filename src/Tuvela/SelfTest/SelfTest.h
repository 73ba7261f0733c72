#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

// The built-in end-to-end self-test: runs its scenarios against the real parts, prints one line
// per check ("PASS", "FAIL" or "SKIP" with the check's name and a detail), then "ALL PASS" or
// "FAILED: " with the count, and ends the event loop with status 0 when nothing failed, else 1.
class SelfTest {
public:
    // `hearing`: only the hearing and on-device voice scenarios.
    SelfTest(QString folder, bool hearing);
    QCoro::Task<void> run();

    const QString folder;
    const bool hearing;
    int failures = 0;
};

// The CPU-load measurement: prints one line per state and returns.
namespace LoadTest {
QCoro::Task<void> run(QString folder);
}

} // namespace tuvela
