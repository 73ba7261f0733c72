#pragma once

#include "Hands/Processes.h"
#include "Hands/Workspace.h"
#include "MacKit/Windows.h"

#include <memory>

namespace tuvela {

// The workspace of the owner's desktop: programs are the processes behind the managed windows,
// started and watched through their processes.
class DesktopWorkspace final : public Workspace {
public:
    DesktopWorkspace(std::shared_ptr<Windows> windows, std::shared_ptr<Processes> processes);

    QList<Running> running() override;
    // This process under its names and its windows' class names, and the desktop's own windows.
    QList<LeftAlone> leftAlone() override;
    std::optional<Running> front() override;
    bool hasWindow(const Process& process) override;
    void activate(const Process& process) override;
    void askToClose(const Process& process) override;
    bool ended(const Process& process) override;
    bool runs(const Running& running, const Launchable& program) override;
    bool startedBy(const Process& process, const Process& launched) override;
    std::optional<Process> busOwner(const QString& name) override;
    // A program that already runs (its executable, or the owner of its bus name, with a window)
    // is brought to the front instead of being started again.
    QCoro::Task<std::variant<Process, QString>> launch(Launchable program) override;
    QCoro::Task<bool> openWithHandler(QString target) override;
    bool exists(const QString& path) override;
    QString home() override;
    std::optional<QString> homeOf(const QString& user) override;

private:
    const std::shared_ptr<Windows> windows_;
    const std::shared_ptr<Processes> processes_;
};

} // namespace tuvela
