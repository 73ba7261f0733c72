#pragma once

#include "Hands/Workspace.h"
#include "Kernel/Clock.h"
#include "Kernel/ProgramNames.h"

#include <QMap>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tuvela {

// The installed programs, from the name a person would say to how to start the program: every
// desktop entry of the XDG data folders that this desktop's menus show, under its name, its
// Ukrainian and Russian names and its file's stem, and every program that runs with a window
// under its window's name.
class Catalogue : public std::enable_shared_from_this<Catalogue> {
public:
    using Apps = QMap<QString, Launchable>;

    struct Timing {
        Duration fresh = std::chrono::seconds(60);
    };

    // `folders`: the "applications" folders in order of precedence (see `xdgFolders`).
    Catalogue(QStringList folders, std::shared_ptr<Clock> clock);
    Catalogue(QStringList folders, std::shared_ptr<Clock> clock, Timing timing);

    // The programs that run now; filled by the owner. Empty: none are added. Called on the thread
    // that scans.
    std::function<QList<Running>()> running;

    // Served from the last scan while it is younger than a minute; callers on other threads wait
    // while one of them scans and then see the same catalogue. Blocks while it scans: not for the
    // main thread.
    Apps installedApps();
    // The same, scanned on a thread of the pool; the caller's thread goes on meanwhile.
    QCoro::Task<Apps> apps();
    // At once, for callers that cannot wait: the catalogue of the last scan (empty before the
    // first); when that is missing or older than a minute a new scan starts on a pool thread.
    Apps known();
    // A fresh catalogue from the disk and the running programs.
    Apps scan() const;

    // Each name of `apps` with the menu categories of its program.
    static ProgramNames::Categories categories(const Apps& apps);

    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS with "/applications".
    static QStringList xdgFolders();
    // The desktops whose menus the catalogue follows: $XDG_CURRENT_DESKTOP, in order.
    static QStringList currentDesktops();

private:
    const QStringList folders_;
    const std::shared_ptr<Clock> clock_;
    const Timing timing_;

    std::mutex cacheLock_;
    std::optional<std::pair<Instant, Apps>> cache_;
    // The last scan's catalogue for `known`, under a lock never held through a scan.
    std::mutex lastLock_;
    std::optional<std::pair<Instant, Apps>> last_;
    bool renewing_ = false;
};

} // namespace tuvela
