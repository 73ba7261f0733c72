#pragma once

#include "Hands/Workspace.h"
#include "Kernel/Clock.h"

#include <QMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tuvela {

// The installed programs, from the name a person would say to how to start the program: every
// desktop entry of the XDG data folders that this desktop's menus show, under its name, its
// Ukrainian and Russian names and its file's stem, and every program that runs with a window
// under its window's name.
class Catalogue {
public:
    using Apps = QMap<QString, Launchable>;

    struct Timing {
        Duration fresh = std::chrono::seconds(60);
    };

    // `folders`: the "applications" folders in order of precedence (see `xdgFolders`).
    Catalogue(QStringList folders, std::shared_ptr<Clock> clock);
    Catalogue(QStringList folders, std::shared_ptr<Clock> clock, Timing timing);

    // The programs that run now; filled by the owner. Empty: none are added.
    std::function<QList<Running>()> running;

    // Served from the last scan while it is younger than a minute; callers on other threads wait
    // while one of them scans and then see the same catalogue.
    Apps installedApps();
    // A fresh catalogue from the disk and the running programs.
    Apps scan() const;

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
};

} // namespace tuvela
