#include "Hands/DesktopWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tuvela {

DesktopWorkspace::DesktopWorkspace(std::shared_ptr<Windows> windows, std::shared_ptr<Processes> processes)
    : windows_(std::move(windows)), processes_(std::move(processes)) {}

namespace {

Running describe(std::int64_t pid, const QList<WindowInfo>& windows) {
    Running running;
    running.process = Processes::find(pid).value_or(Process{pid, 0});
    for (const WindowInfo& window : windows)
        if (window.pid == pid && running.name.isEmpty())
            running.name = window.className;
    running.executable = Processes::executable(pid);
    return running;
}

QList<WindowInfo> windowsOf(Windows& windows, const Process& process) {
    QList<WindowInfo> mine;
    if (process.pid <= 0 || Processes::ended(process))
        return mine;
    for (const WindowInfo& window : ofOwnersPrograms(windows.windows()))
        if (window.pid == process.pid)
            mine.append(window);
    return mine;
}

QList<Running> runningOn(Windows& windows) {
    const QList<WindowInfo> all = ofOwnersPrograms(windows.windows());
    QList<Running> result;
    QList<std::int64_t> seen;
    for (const WindowInfo& window : all) {
        if (window.pid <= 0 || seen.contains(window.pid))
            continue;
        seen.append(window.pid);
        if (Processes::find(window.pid))
            result.append(describe(window.pid, all));
    }
    return result;
}

void activateOn(Windows& windows, const Process& process) {
    // Back to front, so that the program's front-most window ends up in front.
    const QList<WindowInfo> mine = windowsOf(windows, process);
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        windows.activate(it->id);
}

bool starts(const Running& running, const Launchable& program) {
    if (program.command.isEmpty() || running.executable.isEmpty())
        return false;
    return Processes::resolve(program.command.front()) == running.executable;
}

} // namespace

QList<Running> DesktopWorkspace::running() { return runningOn(*windows_); }

QList<LeftAlone> DesktopWorkspace::leftAlone() {
    QList<LeftAlone> left;
    auto add = [&left](const QString& name, LeftAlone::Why why) {
        if (!name.isEmpty() && !left.contains(LeftAlone{name, why}))
            left.append({name, why});
    };
    add(QGuiApplication::applicationDisplayName(), LeftAlone::Why::assistant);
    add(QCoreApplication::applicationName(), LeftAlone::Why::assistant);
    const std::int64_t own = QCoreApplication::applicationPid();
    for (const WindowInfo& window : windows_->windows()) {
        if (ofOwnersProgram(window))
            continue;
        add(window.className, window.pid == own ? LeftAlone::Why::assistant : LeftAlone::Why::desktop);
    }
    return left;
}

std::optional<Running> DesktopWorkspace::front() {
    const std::optional<WindowInfo> window = windows_->front();
    if (!window)
        return std::nullopt;
    if (window->pid <= 0)
        return Running{{}, window->className, {}};
    return describe(window->pid, {*window});
}

bool DesktopWorkspace::hasWindow(const Process& process) { return !windowsOf(*windows_, process).isEmpty(); }

void DesktopWorkspace::activate(const Process& process) { activateOn(*windows_, process); }

void DesktopWorkspace::askToClose(const Process& process) {
    for (const WindowInfo& window : windowsOf(*windows_, process))
        windows_->close(window.id);
}

bool DesktopWorkspace::ended(const Process& process) {
    return Processes::ended(process);
}

bool DesktopWorkspace::runs(const Running& running, const Launchable& program) { return starts(running, program); }

bool DesktopWorkspace::startedBy(const Process& process, const Process& launched) {
    return Processes::descends(process, launched) || Processes::inSessionOf(process, launched);
}

std::optional<Process> DesktopWorkspace::busOwner(const QString& name) { return processes_->busOwner(name); }

QCoro::Task<std::variant<Process, QString>> DesktopWorkspace::launch(Launchable program) {
    // The running programs are read off the caller's thread (the X server and /proc).
    std::shared_ptr<Windows> windows = windows_;
    std::shared_ptr<Processes> processes = processes_;
    QFuture<std::optional<Process>> reaching = QtConcurrent::run([windows, processes, program] {
        for (const Running& running : runningOn(*windows)) {
            if (starts(running, program)) {
                activateOn(*windows, running.process);
                return std::optional<Process>(running.process);
            }
        }
        // Its instance on the bus, whatever its executable (an entry that asks the bus to start it).
        const std::optional<Process> owner = processes->busOwner(program.busName);
        if (owner && !windowsOf(*windows, *owner).isEmpty()) {
            activateOn(*windows, *owner);
            return owner;
        }
        return std::optional<Process>();
    });
    const std::optional<Process> reached = co_await reaching;
    if (reached) {
        std::variant<Process, QString> found = *reached;
        co_return found;
    }
    std::variant<Process, QString> started = co_await processes->start(program.command);
    co_return started;
}

QCoro::Task<bool> DesktopWorkspace::openWithHandler(QString target) {
    std::shared_ptr<Processes> processes = processes_;
    const bool taken = co_await processes->hand(target);
    co_return taken;
}

bool DesktopWorkspace::exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString DesktopWorkspace::home() {
    return QDir::homePath();
}

std::optional<QString> DesktopWorkspace::homeOf(const QString& user) {
    const QByteArray name = user.toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace tuvela
