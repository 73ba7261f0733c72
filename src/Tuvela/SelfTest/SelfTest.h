#pragma once

#include "AssistantContracts/Command.h"
#include "AssistantContracts/Observation.h"
#include "Kernel/Clock.h"
#include "MacKit/Platform.h"
#include "Tuvela/SelfTest/Lines.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

class Mac;
class MarksOverlay;
class Pointer;

// The built-in end-to-end self-test: runs its scenarios against the real parts, prints one line
// per check ("PASS", "FAIL" or "SKIP" with the check's name and a detail), then "ALL PASS" or
// "FAILED: " with the count, and ends the event loop with status 0 when nothing failed, else 1.
// While it runs, its settings, notebooks, voices and models live under its own folder and the
// owner's clipboard is given back at the end.
class SelfTest {
public:
    // `hearing`: only the hearing and on-device voice scenarios.
    SelfTest(QString folder, bool hearing);
    ~SelfTest();
    QCoro::Task<void> run();

    // One command carried out by the body; its one-line result.
    QCoro::Task<QString> act(Command command);
    // What the body sees now, kept in the folder as `name`.jpg (the screenshot) and `name`.txt.
    QCoro::Task<Observation> look(QString name);
    // Looks again, at most for `limit`, until what is seen holds; the last look is kept.
    QCoro::Task<Observation> lookUntil(QString name, std::function<bool(const Observation&)> holds, Duration limit);
    // The number of the first listed element whose line holds `label`.
    static std::optional<int> number(const Observation& seen, const QString& label);
    // Waits, at most `limit`, until `holds` answers true; whether it did.
    // Pass a named test: GCC 12 destroys a lambda made inside a co_await expression twice, so its
    // captured shared pointers would lose a reference.
    QCoro::Task<bool> until(std::function<bool()> holds, Duration limit);
    // Waits, at most `limit`, for a window of the process and brings it to the front.
    QCoro::Task<bool> toFront(qint64 pid, Duration limit);
    // A line without a verdict.
    static void say(const QString& line);

    // One check line; a failure is counted.
    void check(bool holds, const QString& name, const QString& detail);
    // A scenario that cannot run here; it counts for nothing.
    void skip(const QString& scenario, const QString& reason);

    const QString folder;
    const bool hearing;
    // The run's own private home inside the folder (HOME while it runs), where its controllers
    // keep their settings and notebooks; set when the run starts.
    QString home;
    const std::shared_ptr<Clock> clock = Clock::system();
    // The body under test with its own marks and pointer; made when the run starts.
    Platform platform;
    std::shared_ptr<Mac> mac;
    std::unique_ptr<MarksOverlay> marks;
    std::shared_ptr<Pointer> pointer;
    int failures = 0;
    int checks = 0;
    // Where the check and SKIP lines go; standard output when empty.
    std::function<void(const QString&)> lines;

private:
    void wire();
};

// The CPU-load measurement: prints one line per state and returns.
namespace LoadTest {
QCoro::Task<void> run(QString folder);
}

} // namespace tuvela
