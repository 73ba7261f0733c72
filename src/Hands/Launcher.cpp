#include "Hands/Launcher.h"

#include "Kernel/ProgramNames.h"

#include <QDir>
#include <QUrl>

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

QString Launcher::expanded(const QString& target) const {
    if (target == u"~")
        return workspace_->home();
    if (target.startsWith(u"~/"))
        return workspace_->home() + target.sliced(1);
    return target;
}

QCoro::Task<QString> Launcher::open(QString target, Cancel cancel) {
    const QString path = expanded(target);
    if (!path.isEmpty() && workspace_->exists(path)) {
        // A relative path is handed over whole, so that it cannot be read as an option.
        const QString whole = QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path;
        const bool opened = co_await workspace_->openWithHandler(whole);
        co_return opened ? QStringLiteral("ok, opened") : QStringLiteral("failed to open the file");
    }

    const QUrl link(target, QUrl::StrictMode);
    if (link.isValid() && link.scheme().size() > 1) {
        const bool opened = co_await workspace_->openWithHandler(target);
        if (!opened)
            co_return QStringLiteral("failed to open the address");
        co_await clock_->sleep(timing_.linkSettle, cancel);
        co_return QStringLiteral("ok, opened");
    }

    const Catalogue::Apps apps = catalogue_->installedApps();
    const std::optional<QString> name = ProgramNames::find(target, apps.keys());
    if (name && apps.contains(*name)) {
        // Named locals only in the awaited calls (GCC 12 mishandles temporaries there).
        Launchable program = apps.value(*name);
        const std::variant<Process, QString> launched = co_await workspace_->launch(program);
        if (const QString* error = std::get_if<QString>(&launched)) {
            QString failed = QStringLiteral("failed: ") + *error;
            co_return failed;
        }
        const QString found = *name;
        const Process process = std::get<Process>(launched);
        QString result = co_await waitForFront(found, process, cancel);
        co_return result;
    }

    if (target.contains(u'.') && !target.contains(u' ')) {
        // A file name in the owner's home folder is that file, not a host on the network.
        const QString inHome = workspace_->home() + u'/' + target;
        if (!writtenAsPath(target) && workspace_->exists(inHome)) {
            const bool opened = co_await workspace_->openWithHandler(inHome);
            co_return opened ? QStringLiteral("ok, opened") : QStringLiteral("failed to open the file");
        }
        const QUrl web(QStringLiteral("https://") + target, QUrl::StrictMode);
        if (!writtenAsPath(target) && web.isValid() && !web.host().isEmpty()) {
            const QString address = web.toString(QUrl::FullyEncoded);
            const bool opened = co_await workspace_->openWithHandler(address);
            co_return opened ? QStringLiteral("ok, opened") : QStringLiteral("failed");
        }
    }
    co_return QStringLiteral("failed: no app named ") + target;
}

QCoro::Task<QString> Launcher::waitForFront(const QString& name, Process launched, const Cancel& cancel) {
    for (int check = 1; check <= timing_.checks; ++check) {
        if (cancel.cancelled())
            co_return QStringLiteral("ok, ") + name + QStringLiteral(" is open");
        const std::optional<Running> front = workspace_->front();
        if (front && workspace_->startedBy(front->process, launched) && workspace_->hasWindow(front->process))
            co_return QStringLiteral("ok, ") + name + QStringLiteral(" is in front");
        if (check == timing_.nudges[0] || check == timing_.nudges[1])
            workspace_->activate(launched);
        co_await clock_->sleep(timing_.check, cancel);
    }
    // The program, not just the process started: a wrapper's child showing the window is it.
    const std::optional<Running> front = workspace_->front();
    if (front && workspace_->startedBy(front->process, launched))
        co_return QStringLiteral("ok, ") + name + QStringLiteral(" is in front but has no window");
    const QString frontName = front && !front->name.isEmpty() ? front->name : QStringLiteral("?");
    co_return QStringLiteral("not confirmed: ") + frontName + QStringLiteral(" is still in front");
}

} // namespace tuvela
