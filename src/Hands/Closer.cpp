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
                                  std::shared_ptr<Opened> opened, std::shared_ptr<Clock> clock, Closer::Timing timing,
                                  QString name, Cancel cancel) {
    struct Found {
        std::optional<Process> process;
        std::optional<LeftAlone::Why> left;
    };
    QFuture<Found> finding = QtConcurrent::run([workspace, catalogue, opened, name]() -> Found {
        const QString wanted = name.normalized(QString::NormalizationForm_C);
        std::optional<Launchable> entry;
        if (catalogue) {
            const Catalogue::Apps apps = catalogue->installedApps();
            if (apps.contains(name))
                entry = apps.value(name);
        }
        // A D-Bus activatable program's instance owns its bus name, whoever started it.
        const std::optional<Process> owner = entry ? workspace->busOwner(entry->busName) : std::nullopt;
        for (const Running& program : workspace->running()) {
            if (program.name.isEmpty())
                continue;
            if (program.name.normalized(QString::NormalizationForm_C) == wanted ||
                (entry && workspace->runs(program, *entry)) || (owner && *owner == program.process) ||
                (opened && opened->holds(*workspace, name, program)))
                return {program.process, std::nullopt};
        }
        // The assistant and the desktop's own windows are never closed; a name that means one of
        // them, in any letter case, is told so.
        for (const LeftAlone& left : workspace->leftAlone())
            if (left.name.normalized(QString::NormalizationForm_C).compare(wanted, Qt::CaseInsensitive) == 0)
                return {std::nullopt, left.why};
        return {};
    });
    const Found found = co_await finding;
    if (found.left == LeftAlone::Why::assistant)
        co_return QStringLiteral("failed: ") + name +
            QStringLiteral(" is this assistant itself; it does not close itself");
    if (found.left == LeftAlone::Why::desktop)
        co_return QStringLiteral("failed: ") + name +
            QStringLiteral(" is part of the desktop (a panel, the tray or the background), not a program to close");
    if (!found.process)
        co_return QStringLiteral("failed: ") + name + QStringLiteral(" is not running");

    const Process process = *found.process;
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
    return closeProgram(workspace_, catalogue_, opened_, clock_, timing_, std::move(name), std::move(cancel));
}

} // namespace tuvela
