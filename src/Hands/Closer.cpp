#include "Hands/Closer.h"

namespace tuvela {

Closer::Closer(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue, std::shared_ptr<Clock> clock)
    : Closer(std::move(workspace), std::move(catalogue), std::move(clock), Timing{}) {}

Closer::Closer(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue,
               std::shared_ptr<Clock> clock, Timing timing)
    : workspace_(std::move(workspace)), catalogue_(std::move(catalogue)), clock_(std::move(clock)), timing_(timing) {}

QCoro::Task<QString> Closer::close(QString name, Cancel cancel) {
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    std::optional<Launchable> entry;
    if (catalogue_) {
        const Catalogue::Apps apps = catalogue_->installedApps();
        if (apps.contains(name))
            entry = apps.value(name);
    }
    std::optional<Process> found;
    for (const Running& program : workspace_->running()) {
        if (program.name.isEmpty())
            continue;
        if (program.name.normalized(QString::NormalizationForm_C) == wanted ||
            (entry && workspace_->runs(program, *entry))) {
            found = program.process;
            break;
        }
    }
    if (!found)
        co_return QStringLiteral("failed: ") + name + QStringLiteral(" is not running");

    workspace_->askToClose(*found);
    for (int i = 0; i < timing_.pauses; ++i)
        if (!workspace_->ended(*found))
            co_await clock_->sleep(timing_.pause, cancel);

    if (workspace_->ended(*found))
        co_return QStringLiteral("ok, ") + name + QStringLiteral(" is closed");
    // Its windows went but the process did not: it did not quit, whatever the windows say.
    if (!workspace_->hasWindow(*found))
        co_return QStringLiteral("failed: ") + name + QStringLiteral(" closed its windows but is still running");
    co_return QStringLiteral("failed: ") + name + QStringLiteral(" is still open, it may be asking something");
}

} // namespace tuvela
