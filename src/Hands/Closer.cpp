#include "Hands/Closer.h"

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace tuvela {

Closer::Closer(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue, std::shared_ptr<Clock> clock)
    : Closer(std::move(workspace), std::move(catalogue), std::move(clock), Timing{}) {}

Closer::Closer(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue,
               std::shared_ptr<Clock> clock, Timing timing)
    : workspace_(std::move(workspace)), catalogue_(std::move(catalogue)), clock_(std::move(clock)), timing_(timing) {}

namespace {

// Every look at the desktop runs on a thread of the pool; the coroutine keeps its own copies of
// what it uses, so nothing of the closer is touched once it has begun.
QCoro::Task<QString> closeProgram(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue,
                                  std::shared_ptr<Clock> clock, Closer::Timing timing, QString name, Cancel cancel) {
    QFuture<std::optional<Process>> finding = QtConcurrent::run([workspace, catalogue, name] {
        const QString wanted = name.normalized(QString::NormalizationForm_C);
        std::optional<Launchable> entry;
        if (catalogue) {
            const Catalogue::Apps apps = catalogue->installedApps();
            if (apps.contains(name))
                entry = apps.value(name);
        }
        for (const Running& program : workspace->running()) {
            if (program.name.isEmpty())
                continue;
            if (program.name.normalized(QString::NormalizationForm_C) == wanted ||
                (entry && workspace->runs(program, *entry)))
                return std::optional<Process>(program.process);
        }
        return std::optional<Process>();
    });
    const std::optional<Process> found = co_await finding;
    if (!found)
        co_return QStringLiteral("failed: ") + name + QStringLiteral(" is not running");

    const Process process = *found;
    QFuture<bool> asking = QtConcurrent::run([workspace, process] {
        workspace->askToClose(process);
        return workspace->ended(process);
    });
    bool ended = co_await asking;
    for (int i = 0; i < timing.pauses && !ended; ++i) {
        co_await clock->sleep(timing.pause, cancel);
        QFuture<bool> looking = QtConcurrent::run([workspace, process] { return workspace->ended(process); });
        ended = co_await looking;
    }
    if (ended)
        co_return QStringLiteral("ok, ") + name + QStringLiteral(" is closed");
    QFuture<bool> windowed = QtConcurrent::run([workspace, process] { return workspace->hasWindow(process); });
    const bool hasWindow = co_await windowed;
    // Its windows went but the process did not: it did not quit, whatever the windows say.
    if (!hasWindow)
        co_return QStringLiteral("failed: ") + name + QStringLiteral(" closed its windows but is still running");
    co_return QStringLiteral("failed: ") + name + QStringLiteral(" is still open, it may be asking something");
}

} // namespace

QCoro::Task<QString> Closer::close(QString name, Cancel cancel) {
    return closeProgram(workspace_, catalogue_, clock_, timing_, std::move(name), std::move(cancel));
}

} // namespace tuvela
