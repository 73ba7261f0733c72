#pragma once

#include "Hands/Workspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>

namespace tuvela::test {

// An in-memory desktop: programs with or without windows, a front program, a default handler.
// It counts the looks at it made on the main thread, where a real desktop would block.
class FakeWorkspace final : public Workspace {
public:
    std::atomic<int> onMain = 0;

    QList<Running> programs;
    QSet<std::int64_t> windowed;
    QSet<std::int64_t> gone;
    std::optional<Running> frontmost;
    // Called before each answer of `front`, with the number of the call (1 first).
    std::function<void(int)> onFront;
    int frontCalls = 0;

    QSet<QString> files;
    QString homeFolder = "/home/owner";
    // Other users' homes, by user name.
    QMap<QString, QString> homes;
    QList<LeftAlone> left;
    bool handlerTakes = true;
    QStringList handed;

    std::variant<Process, QString> launchAnswer = Process{100, 1};
    QList<Launchable> launched;
    QList<Process> activated;
    QList<Process> askedToClose;
    std::function<void(const Process&)> onAskToClose;

    QList<Running> running() override { looked(); return programs; }
    QList<LeftAlone> leftAlone() override { looked(); return left; }
    std::optional<Running> front() override { looked();
        if (onFront)
            onFront(++frontCalls);
        return frontmost;
    }
    bool hasWindow(const Process& process) override { looked(); return windowed.contains(process.pid); }
    void activate(const Process& process) override { looked(); activated.append(process); }
    void askToClose(const Process& process) override { looked();
        askedToClose.append(process);
        if (onAskToClose)
            onAskToClose(process);
    }
    bool ended(const Process& process) override { looked(); return gone.contains(process.pid); }
    // Child process id to the id of the process that started it.
    QMap<std::int64_t, std::int64_t> parents;
    bool startedBy(const Process& process, const Process& launched) override {
        looked();
        for (std::int64_t pid = process.pid; pid > 0; pid = parents.value(pid, 0))
            if (pid == launched.pid)
                return true;
        return false;
    }
    // Well-known bus names to the processes that own them.
    QMap<QString, Process> busNames;
    std::optional<Process> busOwner(const QString& name) override {
        looked();
        if (!busNames.contains(name))
            return std::nullopt;
        return busNames.value(name);
    }
    bool runs(const Running& running, const Launchable& program) override {
        return !program.command.isEmpty() && running.executable == program.command.front();
    }
    QCoro::Task<std::variant<Process, QString>> launch(Launchable program) override {
        launched.append(program);
        std::variant<Process, QString> answer = launchAnswer;
        co_return answer;
    }
    QCoro::Task<bool> openWithHandler(QString target) override {
        handed.append(target);
        const bool takes = handlerTakes;
        co_return takes;
    }
    bool exists(const QString& path) override { looked(); return files.contains(path); }
    QString home() override { looked(); return homeFolder; }
    std::optional<QString> homeOf(const QString& user) override {
        looked();
        return homes.contains(user) ? std::optional(homes.value(user)) : std::nullopt;
    }

private:
    void looked() {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onMain;
    }
};

// Two entries whose programs the session bus starts ("gapplication launch"), in the folder:
// "Notes" (org.example.Notes) says it is D-Bus activatable, "Plain" (org.example.Plain) does not.
inline bool writeBusEntries(const QString& folder) {
    for (const char* id : {"org.example.Notes", "org.example.Plain"}) {
        QFile file(folder + "/" + id + ".desktop");
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + (id + 12) + "\nExec=gapplication launch " +
                   id + "\n" + (QByteArray(id).endsWith("Notes") ? "DBusActivatable=true\n" : ""));
    }
    return true;
}

} // namespace tuvela::test
