#include "Hands/Launcher.h"

#include "Kernel/ProgramNames.h"

#include <QDir>
#include <QUrl>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace tuvela {

namespace {

// Text that is written as a path, which no web address is.
bool writtenAsPath(const QString& target) {
    return target.startsWith(u'/') || target.startsWith(u'~') || target.startsWith(u"./") ||
           target.startsWith(u"../");
}

} // namespace

Launcher::Launcher(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue,
                   std::shared_ptr<Clock> clock)
    : Launcher(std::move(workspace), std::move(catalogue), std::move(clock), Timing{}) {}

Launcher::Launcher(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue,
                   std::shared_ptr<Clock> clock, Timing timing)
    : workspace_(std::move(workspace)), catalogue_(std::move(catalogue)), clock_(std::move(clock)), timing_(timing) {}

namespace {

struct Looked {
    QString path;
    bool exists = false;
};

// The target as a path: a leading tilde expanded, and whether something is there.
Looked look(Workspace& workspace, const QString& target) {
    Looked looked;
    looked.path = target;
    // A file link names a local file or folder: it opens as that path, or not at all.
    const QUrl link(target, QUrl::StrictMode);
    if (link.isValid() && link.scheme().compare(u"file", Qt::CaseInsensitive) == 0) {
        looked.path = link.isLocalFile() && (link.host().isEmpty() || link.host() == u"localhost") ? link.toLocalFile()
                                                                                                  : QString();
    } else if (target.startsWith(u'~')) {
        // "~" and "~/…" are the owner's home, "~name" and "~name/…" that user's; a user that
        // does not exist leaves the text as it is.
        const qsizetype slash = target.indexOf(u'/');
        const QString user = target.mid(1, slash < 0 ? -1 : slash - 1);
        const std::optional<QString> home = user.isEmpty() ? std::optional(workspace.home()) : workspace.homeOf(user);
        if (home)
            looked.path = *home + (slash < 0 ? QString() : target.sliced(slash));
    }
    looked.exists = !looked.path.isEmpty() && workspace.exists(looked.path);
    return looked;
}

struct Matched {
    std::optional<QString> name;
    Launchable program;
    QString inHome;
    bool inHomeExists = false;
};

// The program of the catalogue that the target names, else whether it names a file at home.
Matched match(Workspace& workspace, Catalogue& catalogue, const QString& target) {
    Matched matched;
    const Catalogue::Apps apps = catalogue.installedApps();
    matched.name = ProgramNames::find(target, apps.keys(), Catalogue::categories(apps));
    if (matched.name && apps.contains(*matched.name)) {
        matched.program = apps.value(*matched.name);
        return matched;
    }
    matched.name.reset();
    if (target.contains(u'.') && !target.contains(u' ') && !writtenAsPath(target)) {
        matched.inHome = workspace.home() + u'/' + target;
        matched.inHomeExists = workspace.exists(matched.inHome);
    }
    return matched;
}

// Whether the process is the program that was launched: the process started or one it started,
// or the instance that owns the program's bus name.
bool ours(Workspace& workspace, const Process& process, const Launchable& program, const Process& launched) {
    return workspace.startedBy(process, launched) || servesOnBus(workspace, process, program);
}

// Every look at the desktop (the X server, /proc, the disk) runs on a thread of the pool, so the
// caller's thread (the main thread) never waits for one. The coroutines below keep their own
// copies of what they use: nothing of the launcher is touched once they have begun.
QCoro::Task<QString> waitForFront(std::shared_ptr<Workspace> workspace, std::shared_ptr<Opened> opened,
                                  std::shared_ptr<Clock> clock, Launcher::Timing timing, QString name,
                                  Launchable program, Process launched, Cancel cancel) {
    if (opened)
        opened->started(name, launched, std::nullopt);
    for (int check = 1; check <= timing.checks; ++check) {
        if (cancel.cancelled())
            co_return QStringLiteral("ok, ") + name + QStringLiteral(" is open");
        const bool nudge = check == timing.nudges[0] || check == timing.nudges[1];
        QFuture<bool> looking = QtConcurrent::run([workspace, opened, name, program, launched, nudge] {
            const std::optional<Running> front = workspace->front();
            // What was started, or the program's instance on the bus that it handed over to (the
            // launched process then ends, and the window belongs to the instance).
            if (front && ours(*workspace, front->process, program, launched) && workspace->hasWindow(front->process)) {
                // Closing by this name finds it so even after a launcher script has ended.
                if (opened)
                    opened->started(name, launched, front->process);
                return true;
            }
            if (nudge) {
                workspace->activate(launched);
                if (const std::optional<Process> owner = workspace->busOwner(program.busName))
                    workspace->activate(*owner);
            }
            return false;
        });
        const bool inFront = co_await looking;
        if (inFront)
            co_return QStringLiteral("ok, ") + name + QStringLiteral(" is in front");
        co_await clock->sleep(timing.check, cancel);
    }
    // The program, not just the process started: a wrapper's child showing the window is it.
    QFuture<std::pair<std::optional<Running>, bool>> lastLook = QtConcurrent::run([workspace, program, launched] {
        const std::optional<Running> front = workspace->front();
        const bool started = front && ours(*workspace, front->process, program, launched);
        return std::pair{front, started};
    });
    const std::pair<std::optional<Running>, bool> last = co_await lastLook;
    if (last.second)
        co_return QStringLiteral("ok, ") + name + QStringLiteral(" is in front but has no window");
    const std::optional<Running>& front = last.first;
    const QString frontName = front && !front->name.isEmpty() ? front->name : QStringLiteral("?");
    co_return QStringLiteral("not confirmed: ") + frontName + QStringLiteral(" is still in front");
}

QCoro::Task<QString> openTarget(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue,
                                std::shared_ptr<Opened> opened, std::shared_ptr<Clock> clock, Launcher::Timing timing,
                                QString target, Cancel cancel) {
    QFuture<Looked> looking = QtConcurrent::run([workspace, target] { return look(*workspace, target); });
    const Looked looked = co_await looking;
    if (looked.exists) {
        // A relative path is handed over whole, so that it cannot be read as an option.
        const QString whole =
            QDir::isRelativePath(looked.path) ? QDir::current().absoluteFilePath(looked.path) : looked.path;
        const bool opened = co_await workspace->openWithHandler(whole);
        co_return opened ? QStringLiteral("ok, opened") : QStringLiteral("failed to open the file");
    }

    const QUrl link(target, QUrl::StrictMode);
    if (link.isValid() && link.scheme().size() > 1) {
        // The handler would run whatever a scheme names (scripts, other machines' shares, local
        // files behind a link): only the web and mail open.
        const QString scheme = link.scheme().toLower();
        const bool web = (scheme == u"http" || scheme == u"https") && !link.host().isEmpty();
        if (!web && scheme != u"mailto") {
            QString refused = QStringLiteral("failed: only files, folders and http, https or mailto links open, not ") +
                              scheme + QStringLiteral(": links");
            co_return refused;
        }
        const bool opened = co_await workspace->openWithHandler(target);
        if (!opened)
            co_return QStringLiteral("failed to open the address");
        co_await clock->sleep(timing.linkSettle, cancel);
        co_return QStringLiteral("ok, opened");
    }

    QFuture<Matched> matching =
        QtConcurrent::run([workspace, catalogue, target] { return match(*workspace, *catalogue, target); });
    const Matched matched = co_await matching;
    if (matched.name) {
        // Named locals only in the awaited calls (GCC 12 mishandles temporaries there).
        Launchable program = matched.program;
        const std::variant<Process, QString> launched = co_await workspace->launch(program);
        if (const QString* error = std::get_if<QString>(&launched)) {
            QString failed = QStringLiteral("failed: ") + *error;
            co_return failed;
        }
        QString result = co_await waitForFront(workspace, opened, clock, timing, *matched.name, program,
                                               std::get<Process>(launched), cancel);
        co_return result;
    }

    if (target.contains(u'.') && !target.contains(u' ')) {
        // A file name in the owner's home folder is that file, not a host on the network.
        if (matched.inHomeExists) {
            const QString inHome = matched.inHome;
            const bool opened = co_await workspace->openWithHandler(inHome);
            co_return opened ? QStringLiteral("ok, opened") : QStringLiteral("failed to open the file");
        }
        const QUrl web(QStringLiteral("https://") + target, QUrl::StrictMode);
        if (!writtenAsPath(target) && web.isValid() && !web.host().isEmpty()) {
            const QString address = web.toString(QUrl::FullyEncoded);
            const bool opened = co_await workspace->openWithHandler(address);
            co_return opened ? QStringLiteral("ok, opened") : QStringLiteral("failed");
        }
    }
    co_return QStringLiteral("failed: no app named ") + target;
}

} // namespace

QCoro::Task<QString> Launcher::open(QString target, Cancel cancel) {
    return openTarget(workspace_, catalogue_, opened_, clock_, timing_, std::move(target), std::move(cancel));
}

} // namespace tuvela
