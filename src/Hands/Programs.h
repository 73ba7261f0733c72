#pragma once

#include "Hands/Catalogue.h"
#include "Hands/Closer.h"
#include "Hands/Launcher.h"
#include "Hands/Workspace.h"
#include "MacKit/Windows.h"

#include <memory>

namespace tuvela {

// The body's programs: the catalogue of installed programs, opening what is named, and closing a
// running program. One per process (the catalogue's cache is the process's).
class Programs {
public:
    Programs(std::shared_ptr<Workspace> workspace, std::shared_ptr<Clock> clock,
             QStringList folders = Catalogue::xdgFolders());

    // The workspace of this desktop over its windows.
    static std::shared_ptr<Workspace> desktop(std::shared_ptr<Windows> windows, std::shared_ptr<Clock> clock);

    // Name to program; the names are what quick spoken commands are matched against. Scanned off
    // the caller's thread.
    QCoro::Task<Catalogue::Apps> installedApps() { return catalogue_->apps(); }
    QCoro::Task<QStringList> names();
    // At once: the names of the last scan, renewed in the background when old (`Catalogue::known`).
    QStringList knownNames() { return catalogue_->known().keys(); }
    ProgramNames::Categories knownCategories() { return Catalogue::categories(catalogue_->known()); }
    // A path, a link or a program's spoken name; the one-line result.
    QCoro::Task<QString> open(QString target, Cancel cancel = never()) { return launcher_.open(std::move(target), cancel); }
    // A running program by its name; the one-line result.
    QCoro::Task<QString> close(QString name, Cancel cancel = never()) { return closer_.close(std::move(name), cancel); }

    Catalogue& catalogue() { return *catalogue_; }

private:
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<Catalogue> catalogue_;
    Launcher launcher_;
    Closer closer_;
};

} // namespace tuvela
