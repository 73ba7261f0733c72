#include "Hands/Catalogue.h"

#include "Hands/DesktopEntry.h"
#include "Hands/Processes.h"

#include <QCoreApplication>

#include <QDir>
#include <QSet>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace tuvela {

namespace {

struct Found {
    QString id;
    QString path;
};

// The entries of one folder with their desktop-file ids ("sub/a.desktop" is "sub-a.desktop"),
// sorted so that a scan is the same every time.
QList<Found> entriesIn(const QString& folder) {
    QList<Found> found;
    const QDir root(folder);
    QDirIterator it(folder, {"*.desktop"}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.append({root.relativeFilePath(path).replace(u'/', u'-'), path});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.id < b.id; });
    return found;
}

bool tryExecFound(const QString& tryExec) {
    if (tryExec.isEmpty())
        return true;
    if (tryExec.contains(u'/'))
        return QFileInfo(tryExec).isExecutable();
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

// An entry that starts this assistant: not a program the owner asks it to open.
bool startsUs(const QString& program, const QString& us) {
    return !us.isEmpty() && QFileInfo(program).fileName() == QFileInfo(us).fileName() &&
           QFileInfo(Processes::resolve(program)).canonicalFilePath() == us;
}

void add(Catalogue::Apps& apps, const QString& name, const Launchable& program) {
    if (!name.isEmpty() && !apps.contains(name))
        apps.insert(name, program);
}

} // namespace

Catalogue::Catalogue(QStringList folders, std::shared_ptr<Clock> clock)
    : Catalogue(std::move(folders), std::move(clock), Timing{}) {}

Catalogue::Catalogue(QStringList folders, std::shared_ptr<Clock> clock, Timing timing)
    : folders_(std::move(folders)), clock_(std::move(clock)), timing_(timing) {}

Catalogue::Apps Catalogue::installedApps() {
    std::lock_guard guard(cacheLock_);
    const Instant now = clock_->now();
    if (cache_ && now - cache_->first < timing_.fresh)
        return cache_->second;
    cache_.emplace(now, scan());
    {
        std::lock_guard last(lastLock_);
        last_ = cache_;
    }
    return cache_->second;
}

Catalogue::Apps Catalogue::known() {
    Apps apps;
    {
        std::lock_guard guard(lastLock_);
        const bool fresh = last_ && clock_->now() - last_->first < timing_.fresh;
        if (last_)
            apps = last_->second;
        if (fresh || renewing_)
            return apps;
        renewing_ = true;
    }
    std::shared_ptr<Catalogue> self = shared_from_this();
    (void)QtConcurrent::run([self] {
        self->installedApps();
        std::lock_guard guard(self->lastLock_);
        self->renewing_ = false;
    });
    return apps;
}

QCoro::Task<Catalogue::Apps> Catalogue::apps() {
    // Kept alive by the scan itself, should its owner let it go meanwhile.
    std::shared_ptr<Catalogue> self = shared_from_this();
    QFuture<Apps> scanning = QtConcurrent::run([self] { return self->installedApps(); });
    Apps apps = co_await scanning;
    co_return apps;
}

Catalogue::Apps Catalogue::scan() const {
    Apps apps;
    // An id seen in an earlier folder shadows the same id later, even when it hides the program.
    QSet<QString> seen;
    const QStringList desktops = currentDesktops();
    const QString us = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    for (const QString& folder : folders_) {
        for (const Found& found : entriesIn(folder)) {
            if (seen.contains(found.id))
                continue;
            seen.insert(found.id);
            const std::optional<DesktopEntry> entry = DesktopEntry::read(found.path);
            // Entries kept out of the menus (handlers, helpers) are not programs a person names.
            if (!entry || entry->hidden || entry->noDisplay || entry->type != u"Application" ||
                entry->command.isEmpty() || !tryExecFound(entry->tryExec) || !entry->shownIn(desktops) ||
                startsUs(entry->command.front(), us))
                continue;
            const Launchable program{found.path, entry->command, entry->categories,
                                     entry->dbusActivatable ? DesktopEntry::busName(found.id) : QString()};
            add(apps, QFileInfo(found.path).completeBaseName(), program);
            add(apps, entry->name, program);
            for (const QString& name : entry->localizedNames)
                add(apps, name, program);
        }
    }
    if (running)
        for (const Running& program : running())
            if (!program.executable.isEmpty())
                add(apps, program.name, Launchable{{}, {program.executable}});
    return apps;
}

ProgramNames::Categories Catalogue::categories(const Apps& apps) {
    ProgramNames::Categories categories;
    for (auto it = apps.begin(); it != apps.end(); ++it)
        if (!it->categories.isEmpty())
            categories.insert(it.key(), it->categories);
    return categories;
}

QStringList Catalogue::currentDesktops() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

QStringList Catalogue::xdgFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + "/.local/share";
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";
    QStringList folders{home + "/applications"};
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        const QString folder = QDir::cleanPath(dir) + "/applications";
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace tuvela
