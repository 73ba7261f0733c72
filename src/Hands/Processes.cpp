#include "Hands/Processes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

namespace tuvela {

namespace {

struct Stat {
    QChar state;
    std::int64_t parent = 0;
    std::uint64_t started = 0;
    std::int64_t session = 0;
};

// The state letter, the parent, the session and the start time (in clock ticks since boot) from
// /proc/<pid>/stat.
std::optional<Stat> stat(std::int64_t pid) {
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The command name is in parentheses and may hold spaces and parentheses of its own.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the name: state is field 3 of the line, the session field 6, start time field 22.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    const std::uint64_t started = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return Stat{QChar(fields[0][0]), fields[1].toLongLong(), started, fields[3].toLongLong()};
}

void startOwnSession() {
    ::setsid();
}

// A started program's environment: ours, with the accessibility bridge named for the toolkit.
QProcessEnvironment startedEnvironment() {
    return Processes::withAccessibility(QProcessEnvironment::systemEnvironment());
}

} // namespace

Processes::Processes(std::shared_ptr<Clock> clock) : Processes(std::move(clock), Timing{}) {}

Processes::Processes(std::shared_ptr<Clock> clock, Timing timing) : clock_(std::move(clock)), timing_(timing) {}

std::optional<Process> Processes::find(std::int64_t pid) {
    const auto found = stat(pid);
    if (!found)
        return std::nullopt;
    return Process{pid, found->started};
}

bool Processes::ended(const Process& process) {
    const auto found = stat(process.pid);
    return !found || found->state == u'Z' || found->state == u'X' || found->started != process.started;
}

bool Processes::descends(const Process& process, const Process& ancestor) {
    if (process == ancestor)
        return true;
    const auto origin = stat(ancestor.pid);
    if (!origin || origin->started != ancestor.started)
        return false;
    // Bounded: the chain of parents is short, and a race with reused ids cannot loop.
    std::int64_t pid = process.pid;
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        const auto found = stat(pid);
        if (!found || found->started < ancestor.started)
            return false;
        if (pid == ancestor.pid)
            return true;
        pid = found->parent;
    }
    return false;
}

bool Processes::inSessionOf(const Process& process, const Process& leader) {
    const auto found = stat(process.pid);
    // A session keeps its leader's id while any member lives, so that id is not given out again.
    return found && leader.pid > 1 && found->session == leader.pid && found->started == process.started &&
           found->started >= leader.started;
}

QString Processes::executable(std::int64_t pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

QProcessEnvironment Processes::withAccessibility(QProcessEnvironment environment) {
    QStringList modules = environment.value(QStringLiteral("GTK_MODULES")).split(u':', Qt::SkipEmptyParts);
    for (const QString& module : {QStringLiteral("gail"), QStringLiteral("atk-bridge")})
        if (!modules.contains(module))
            modules.append(module);
    environment.insert(QStringLiteral("GTK_MODULES"), modules.join(u':'));
    return environment;
}

QString Processes::resolve(const QString& program) {
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    return QFileInfo(path).canonicalFilePath();
}

std::optional<Process> Processes::busOwner(const QString& name) const {
    if (name.isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask << name;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timing_.busReply);
    const QDBusMessage reply = bus.call(ask, QDBus::Block, int(wait.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    bool ok = false;
    const uint pid = reply.arguments().front().toUInt(&ok);
    if (!ok || pid == 0)
        return std::nullopt;
    return find(pid);
}

QCoro::Task<std::variant<Process, QString>> Processes::start(QStringList command) {
    if (command.isEmpty()) {
        std::variant<Process, QString> nothing = QStringLiteral("the program has no command");
        co_return nothing;
    }
    // The program leads a session of its own (Qt's detached start makes the session in the
    // intermediate process that ends at once), so that what it starts in the background and
    // leaves behind is still known as its own by the session's id.
    // A program that cannot run is started as it is, so that the failure is its own.
    const QString leader = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    const QFileInfo program(resolve(command.first()));
    if (!leader.isEmpty() && program.isFile() && program.isExecutable())
        command = QStringList{leader, QStringLiteral("--")} + command;
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessEnvironment(startedEnvironment());
    // Away from our process group, so that our end or a signal to us does not end the program.
    process.setChildProcessModifier(startOwnSession);
    // The owner's programs start where the owner's files are, not in our working folder.
    process.setWorkingDirectory(QDir::homePath());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        std::variant<Process, QString> error = process.errorString();
        co_return error;
    }
    std::variant<Process, QString> started = find(pid).value_or(Process{pid, 0});
    co_return started;
}

QCoro::Task<bool> Processes::hand(QString target) {
    // Lives until xdg-open ends: in the generic desktop it waits for the handler it started.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({target});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProcessEnvironment(startedEnvironment());
    process->setChildProcessModifier(startOwnSession);
    process->setWorkingDirectory(QDir::homePath());
    process->start();
    if (!process->waitForStarted(5000))
        co_return false;

    struct Verdict {
        bool done = false;
        bool taken = false;
    };
    auto verdict = std::make_shared<Verdict>();
    QObject::connect(process, &QProcess::finished, process, [verdict](int code, QProcess::ExitStatus status) {
        verdict->done = true;
        verdict->taken = status == QProcess::NormalExit && code == 0;
    });
    const Instant deadline = clock_->now() + timing_.handlerVerdict;
    while (!verdict->done && clock_->now() < deadline)
        co_await clock_->sleep(timing_.poll);
    const bool taken = verdict->done ? verdict->taken : true;
    co_return taken;
}

} // namespace tuvela
