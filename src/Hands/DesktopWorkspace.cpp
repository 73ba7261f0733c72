#include "Hands/DesktopWorkspace.h"

#include <QDir>
#include <QFileInfo>

namespace tuvela {

DesktopWorkspace::DesktopWorkspace(std::shared_ptr<Windows> windows, std::shared_ptr<Processes> processes)
    : windows_(std::move(windows)), processes_(std::move(processes)) {}

Running DesktopWorkspace::describe(std::int64_t pid, const QList<WindowInfo>& windows) const {
    Running running;
    running.process = Processes::find(pid).value_or(Process{pid, 0});
    for (const WindowInfo& window : windows)
        if (window.pid == pid && running.name.isEmpty())
            running.name = window.className;
    running.executable = Processes::executable(pid);
    return running;
}

QList<WindowInfo> DesktopWorkspace::windowsOf(const Process& process) {
    QList<WindowInfo> mine;
    if (process.pid <= 0 || Processes::ended(process))
        return mine;
    for (const WindowInfo& window : windows_->windows())
        if (window.pid == process.pid)
            mine.append(window);
    return mine;
}

QList<Running> DesktopWorkspace::running() {
    const QList<WindowInfo> windows = windows_->windows();
    QList<Running> result;
    for (std::int64_t pid : windows_->programs())
        if (Processes::find(pid))
            result.append(describe(pid, windows));
    return result;
}

std::optional<Running> DesktopWorkspace::front() {
    const std::optional<WindowInfo> window = windows_->front();
    if (!window)
        return std::nullopt;
    if (window->pid <= 0)
        return Running{{}, window->className, {}};
    return describe(window->pid, {*window});
}

bool DesktopWorkspace::hasWindow(const Process& process) {
    return !windowsOf(process).isEmpty();
}

void DesktopWorkspace::activate(const Process& process) {
    // Back to front, so that the program's front-most window ends up in front.
    const QList<WindowInfo> mine = windowsOf(process);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        windows_->activate(it->id);
}

void DesktopWorkspace::askToClose(const Process& process) {
    for (const WindowInfo& window : windowsOf(process))
        windows_->close(window.id);
}

bool DesktopWorkspace::ended(const Process& process) {
    return Processes::ended(process);
}

bool DesktopWorkspace::runs(const Running& running, const Launchable& program) {
    if (program.command.isEmpty() || running.executable.isEmpty())
        return false;
    return Processes::resolve(program.command.front()) == running.executable;
}

bool DesktopWorkspace::startedBy(const Process& process, const Process& launched) {
    return Processes::descends(process, launched);
}

QCoro::Task<std::variant<Process, QString>> DesktopWorkspace::launch(Launchable program) {
    for (const Running& running : this->running()) {
        if (runs(running, program)) {
            activate(running.process);
            std::variant<Process, QString> reached = running.process;
            co_return reached;
        }
    }
    std::variant<Process, QString> started = co_await processes_->start(program.command);
    co_return started;
}

QCoro::Task<bool> DesktopWorkspace::openWithHandler(QString target) {
    const bool taken = co_await processes_->hand(target);
    co_return taken;
}

bool DesktopWorkspace::exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString DesktopWorkspace::home() {
    return QDir::homePath();
}

} // namespace tuvela
