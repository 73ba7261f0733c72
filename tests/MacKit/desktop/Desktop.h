#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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
    // Each start gets data folders and settings of its own, so that one run's saved session
    // (mousepad restores unsaved documents) does not reach the next.
    explicit StandIn(const QString& program, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data_.path() + "/data");
        environment.insert("XDG_STATE_HOME", data_.path() + "/state");
        environment.insert("XDG_CONFIG_HOME", data_.path() + "/config");
        environment.insert("XDG_CACHE_HOME", data_.path() + "/cache");
        environment.insert("GSETTINGS_BACKEND", "memory");
        process_.setProcessEnvironment(environment);
        process_.setProgram(program);
        process_.setArguments(arguments);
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
    QTemporaryDir data_{QDir::homePath() + "/standin-XXXXXX"};
    QProcess process_;
};

// Runs a helper program (xdotool, ...) to its end; its standard output.
inline QString tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace tuvela::test
