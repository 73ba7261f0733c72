#pragma once

#include "Chats/Chats.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <qcoro/qcoroprocess.h>

#include <csignal>
#include <memory>

namespace tuvela::test {

// Runs real programs for the chat sources, with some programs replaced by stand-ins and a
// chosen environment; records every call.
struct ProgramRunner {
    struct Call {
        QString program;
        QStringList arguments;
        std::optional<QString> input;
        double timeout = 0;
    };
    QHash<QString, QString> standIns;  // program path -> stand-in path
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();

    // Parameters are taken by value, so the coroutine owns them across its waits after the slot's
    // lambda has returned.
    static QCoro::Task<Shell::Result> start(QString program, QStringList arguments, std::optional<QString> input,
                                            double timeout, QProcessEnvironment environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments(arguments);
        auto coro = qCoro(process);
        process.start();
        const bool started = co_await coro.waitForStarted(10'000);
        if (!started)
            co_return Shell::Result{{}, process.errorString(), -1};
        if (input)
            process.write(input->toUtf8());
        // Gives the program its end of input; one that reads a script from standard input would
        // otherwise wait on.
        process.closeWriteChannel();
        const bool finished = co_await coro.waitForFinished(int(timeout * 1000));
        if (!finished) {
            // Past the limit (20 s becomes 20000 ms above) the process is killed, then waited for
            // so that its output and exit status are settled before they are read.
            process.kill();
            process.waitForFinished(1000);
        }
        Shell::Result result{QString::fromUtf8(process.readAllStandardOutput()),
                             QString::fromUtf8(process.readAllStandardError()),
                             process.exitStatus() == QProcess::NormalExit ? process.exitCode() : SIGKILL, !finished};
        co_return result;
    }

    Chats::Run slot() const {
        return [standIns = standIns, environment = environment, calls = calls](
                   QString program, QStringList arguments, std::optional<QString> input, double timeout,
                   Cancel) -> QCoro::Task<Shell::Result> {
            calls->append(Call{program, arguments, input, timeout});
            const QString path = standIns.value(program, program);
            return start(path, arguments, input, timeout, environment);
        };
    }
};

} // namespace tuvela::test
