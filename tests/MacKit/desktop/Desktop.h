#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <signal.h>
#include <unistd.h>

namespace tuvela::test {

inline bool onDesktop() { return std::getenv("TUVELA_DESKTOP") != nullptr; }

#define TUVELA_NEEDS_DESKTOP()                                                                                 \
    do {                                                                                                       \
        if (!::tuvela::test::onDesktop())                                                                      \
            GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";                                     \
    } while (0)

// A stand-in program started for one test and ended with it (by its process id).
class StandIn {
public:
    // mousepad goes without its single-instance server, so that the process started is the one
    // whose window appears.
    explicit StandIn(const QString& program, const QStringList& arguments = {}) {
        process_.setProgram(program);
        process_.setArguments(program == "mousepad" ? QStringList{"--disable-server"} + arguments : arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        process_.waitForStarted(5000);
    }
    ~StandIn() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }
    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// A program started for one test in a process group of its own, with its output discarded, and
// ended with everything it started (helpers it leaves running, such as a file manager's daemon,
// would otherwise keep the test's output open): by the group's id, the process's own.
class Grouped {
public:
    Grouped(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessEnvironment(environment);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.start();
        process_.waitForStarted(5000);
        group_ = process_.processId();
    }
    ~Grouped() {
        if (group_ <= 0)
            return;
        // The whole group, what is left of it after its leader ended included.
        const auto gone = [this] { return ::kill(-pid_t(group_), 0) != 0; };
        ::kill(-pid_t(group_), SIGTERM);
        process_.waitForFinished(5000);
        if (!spinUntil(gone, 2000)) {
            ::kill(-pid_t(group_), SIGKILL);
            process_.waitForFinished(3000);
            spinUntil(gone, 3000);
        }
    }
    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    qint64 group_ = 0;
};

// Runs a helper program (xdotool, ...) to its end; its standard output.
inline QString tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// chromium with a fresh profile in `profile`, its page tree on, nothing fetched in the background.
inline QStringList browserArguments(const QString& profile) {
    QStringList arguments{"--user-data-dir=" + profile, "--force-renderer-accessibility",
                          "--disable-background-networking", "--disable-component-update", "--disable-sync",
                          "--no-first-run", "--disable-gpu"};
    if (geteuid() == 0)
        arguments << "--no-sandbox";
    return arguments;
}

} // namespace tuvela::test
