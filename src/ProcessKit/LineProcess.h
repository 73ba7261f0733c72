#pragma once

#include "Kernel/Text.h"

#include "Kernel/Clock.h"
#include "ProcessKit/Launch.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tuvela {

using Json = nlohmann::json;

// One long-lived child spoken to in JSON lines: each object we send is one line of its standard
// input; each line of its standard output that is a JSON object goes to `onObject`. Its standard
// error is kept (the last 600 characters) for the exit message. Not reusable after its child ends.
//
// Reading runs on two threads of its own (standard output and standard error) and a third waits
// for the exit; `onObject` is called on the output thread, one line at a time, and `onExit` once,
// on the exit thread, after both pipes are drained (or `drainLimit` has passed), with the exit
// status and what `shownTail` keeps of standard error.
struct LineTiming {
    // How long the output is still read after the child has exited (a descendant may hold it).
    std::chrono::nanoseconds drainLimit = std::chrono::seconds(2);
    // A child asked to stop that is still running after this gets SIGKILL.
    std::chrono::nanoseconds killAfter = std::chrono::seconds(5);
};

class LineProcess {
public:
    using Timing = LineTiming;

    explicit LineProcess(Launch launch, std::shared_ptr<Clock> clock = Clock::system(), Timing timing = {});
    ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    // Set before `start`.
    std::function<void(const Json&)> onObject;
    std::function<void(int status, const QString& errors)> onExit;

    // Throws TuvelaError with the system's description when the child cannot be started.
    void start();
    // Writes the object as one line. Any thread; one writer at a time, so lines never interleave.
    // Throws TuvelaError when the child has gone or the write fails.
    void send(const Json& object);
    bool isRunning() const;
    // SIGTERM to the child alone; SIGKILL when it is still running `killAfter` later.
    void stop();
    // The child's process id, -1 before `start`.
    pid_t pid() const;

    // The exit message: "код <status>. <tail of standard error>".
    static QString exitMessage(int status, const QString& errorTail);
    // What the exit message shows of standard error: without escape sequences, its last 600
    // characters, from a whole line or word when anything before them was cut (`cut`: standard
    // error was longer than `errors`).
    static QString shownTail(const QString& errors, bool cut);
    // The last `count` user-perceived characters.
    static QString lastCharacters(const QString& text, int count) { return tuvela::lastCharacters(text, count); }

private:
    struct Core;
    Launch launch_;
    std::shared_ptr<Core> core_;
};

} // namespace tuvela
