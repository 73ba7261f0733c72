#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <variant>

namespace tuvela {

// A process as the desktop knows it. The start time tells a reused process id from the old one.
struct Process {
    std::int64_t pid = 0;
    std::uint64_t started = 0;
    bool operator==(const Process&) const = default;
};

// A program that runs with at least one managed window.
struct Running {
    Process process;
    // The name a person would say: its window class, as the window manager shows it.
    QString name;
    // Its executable, so that the catalogue can start it again.
    QString executable;
    bool operator==(const Running&) const = default;
};

// A program with windows that the body leaves alone: it is not one of the owner's programs.
struct LeftAlone {
    enum class Why {
        assistant,  // this assistant itself
        desktop,    // a panel, dock, tray host or the desktop's background
    };
    QString name;
    Why why = Why::desktop;
    bool operator==(const LeftAlone&) const = default;
};

// How to start a program: its desktop entry (empty for a program known only because it runs)
// and its command, program first.
struct Launchable {
    QString entry;
    QStringList command;
    // The desktop entry's menu categories; none for a program known only by its window.
    QStringList categories;
    // The well-known session bus name of a D-Bus activatable program (its entry's id without
    // ".desktop"); empty for any other. Whoever owns it is the program's instance, however it was
    // started: by the bus daemon, or by handing over to one that already ran.
    QString busName;
    bool operator==(const Launchable&) const = default;
};

// The desktop services the program launcher and the closer need. The real one speaks EWMH and
// starts processes; tests use an in-memory one.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Every one of the owner's programs with a managed window, in the window manager's order:
    // never the assistant itself, nor the desktop's panels, background and tray hosts.
    virtual QList<Running> running() = 0;
    // The programs with windows that are left out of `running`, under the names they go by.
    virtual QList<LeftAlone> leftAlone() = 0;
    // The program whose window is active, if any.
    virtual std::optional<Running> front() = 0;
    // Whether the process has a managed window.
    virtual bool hasWindow(const Process& process) = 0;
    // Raises and activates every window of the process.
    virtual void activate(const Process& process) = 0;
    // Asks every window of the process to close, as its own close button would.
    virtual void askToClose(const Process& process) = 0;
    // Whether the process has ended (or its id now belongs to another process).
    virtual bool ended(const Process& process) = 0;
    // Whether the running program is the one that `program` starts (the same executable).
    virtual bool runs(const Running& running, const Launchable& program) = 0;
    // Whether `process` is `launched` or was started by it, directly or further down (a wrapper
    // script or a launcher whose child shows the window), also after a launcher that started the
    // program in the background has ended.
    virtual bool startedBy(const Process& process, const Process& launched) = 0;
    // The process that owns the well-known name on the session bus; none when no one does.
    virtual std::optional<Process> busOwner(const QString& name) = 0;

    // Starts the program in a process group of its own, or reaches it when it already runs;
    // the process or the reason it could not start.
    virtual QCoro::Task<std::variant<Process, QString>> launch(Launchable program) = 0;
    // Hands a file, folder or link, as one argument, to its default handler; whether it took it.
    virtual QCoro::Task<bool> openWithHandler(QString target) = 0;

    virtual bool exists(const QString& path) = 0;
    virtual QString home() = 0;
    // The home folder of the named user; none when there is no such user.
    virtual std::optional<QString> homeOf(const QString& user) = 0;
};

// Whether `process` is the instance of a D-Bus activatable program: the owner of its bus name.
inline bool servesOnBus(Workspace& workspace, const Process& process, const Launchable& program) {
    if (program.busName.isEmpty())
        return false;
    const std::optional<Process> owner = workspace.busOwner(program.busName);
    return owner && *owner == process;
}

} // namespace tuvela
