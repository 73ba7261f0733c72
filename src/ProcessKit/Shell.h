#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tuvela::Shell {

struct Result {
    QString output;
    QString errors;
    // The exit code, or the number of the signal that ended the program; -1 when it did not start.
    int status = -1;
    // Ended by its time limit.
    bool late = false;

    bool operator==(const Result&) const = default;
};

struct Timing {
    // How long the output is still read after the program has exited (a descendant may hold it).
    std::chrono::nanoseconds drainLimit = std::chrono::seconds(2);
    // A program still running this long after SIGTERM gets SIGKILL, with its process group.
    std::chrono::nanoseconds killAfter = std::chrono::seconds(3);
};

// Runs a program once, on a thread of its own, and gives what it printed; never throws. When
// `timeout` seconds pass or `cancel` fires, the program and its descendants are ended (and the
// result still returned); a run cancelled before its program has started never starts it (status
// -1). The program inherits our working folder and, unless `environment` is given, our
// environment, and runs in a process group of its own.
QCoro::Task<Result> run(QString path, QStringList arguments, std::optional<QString> input, double timeout,
                        Cancel cancel = never(), std::shared_ptr<Clock> clock = Clock::system(), Timing timing = {},
                        std::optional<QMap<QString, QString>> environment = std::nullopt);

} // namespace tuvela::Shell
