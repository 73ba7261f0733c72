#pragma once

#include "Hands/Workspace.h"
#include "Kernel/Clock.h"

#include <QProcessEnvironment>

#include <memory>

namespace tuvela {

// Processes of this computer as the launcher sees them: starting a program away from our own
// process group, handing a target to the default handler, and telling when a process has ended.
class Processes {
public:
    struct Timing {
        // How long the default handler has to refuse a target before it counts as taken.
        Duration handlerVerdict = std::chrono::milliseconds(1500);
        Duration poll = std::chrono::milliseconds(50);
        // How long the session bus daemon has to say who owns a name.
        Duration busReply = std::chrono::milliseconds(2000);
    };

    explicit Processes(std::shared_ptr<Clock> clock);
    Processes(std::shared_ptr<Clock> clock, Timing timing);

    // The process with its start time; nothing when there is no such process.
    static std::optional<Process> find(std::int64_t pid);
    // True when the process is gone, a zombie, or its id belongs to a newer process.
    static bool ended(const Process& process);
    // Whether `process` is `ancestor` or one of its descendants (by the parent ids in /proc; a
    // reused id, told by its start time, is another process).
    static bool descends(const Process& process, const Process& ancestor);
    // Whether `process` runs in the session `leader` made (as `start` makes one for each program)
    // and began no earlier: a launcher's background child is, even after the launcher has ended.
    static bool inSessionOf(const Process& process, const Process& leader);
    // The process's executable, resolved; empty when it cannot be read.
    static QString executable(std::int64_t pid);
    // The program of a command as a resolved path: looked up in PATH when it has no slash.
    static QString resolve(const QString& program);
    // The environment a program is started with: GTK 2 serves the accessibility bus only when its
    // toolkit loads the bridge module named in GTK_MODULES, which a desktop session sets where the
    // module is installed; a session without it would leave such a program unreadable. GTK 3 and 4
    // have the bridge built in and skip these names.
    static QProcessEnvironment withAccessibility(QProcessEnvironment environment);

    // The process that owns the well-known name on the session bus, as the bus daemon tells it;
    // nothing when no one owns it or there is no session bus.
    std::optional<Process> busOwner(const QString& name) const;

    // Starts the command (program first, no shell) in a session of its own.
    QCoro::Task<std::variant<Process, QString>> start(QStringList command);
    // Runs "xdg-open" with the target as its one argument. False when it fails at once; true when
    // it succeeds or is still busy with the handler after a moment.
    QCoro::Task<bool> hand(QString target);

private:
    const std::shared_ptr<Clock> clock_;
    const Timing timing_;
};

} // namespace tuvela
