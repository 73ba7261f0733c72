#pragma once

#include "Hands/Workspace.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

namespace tuvela {

// The programs `open` started, by the name they were opened with: the process started (a
// launcher script, say) and the process whose window came to the front. Closing by that name
// finds the program the same ways opening found it, even when its executable is not the command
// that started it. Shared by the launcher and the closer; safe from any thread.
class Opened {
public:
    void started(const QString& name, const Process& launched, const std::optional<Process>& shown);
    // Whether `running` is what was opened by that name: the process that showed the window, or
    // one descended from the process started.
    bool holds(Workspace& workspace, const QString& name, const Running& running) const;

private:
    struct Start {
        Process launched;
        std::optional<Process> shown;
    };
    mutable std::mutex lock_;
    QHash<QString, QList<Start>> starts_;
};

} // namespace tuvela
