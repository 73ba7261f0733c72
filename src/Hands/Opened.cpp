/*
 * Remembers under each name the last eight starts, and matches a running process against them.
 */
#include "Hands/Opened.h"

namespace tuvela {

void Opened::started(const QString& name, const Process& launched, const std::optional<Process>& shown) {
    std::lock_guard guard(lock_);
    // Both methods normalize the name, so composed and decomposed accents reach the same list.
    QList<Start>& list = starts_[name.normalized(QString::NormalizationForm_C)];
    // Kept short: the oldest starts have ended long ago.
    if (list.size() >= 8)
        list.removeFirst();
    list.append(Start{launched, shown});
}

bool Opened::holds(Workspace& workspace, const QString& name, const Running& running) const {
    QList<Start> list;
    {
        // The lock covers only the copy; the workspace is queried without holding it.
        std::lock_guard guard(lock_);
        list = starts_.value(name.normalized(QString::NormalizationForm_C));
    }
    for (const Start& start : list) {
        if (start.shown && *start.shown == running.process)
            return true;
        if (!workspace.ended(start.launched) && workspace.startedBy(running.process, start.launched))
            return true;
    }
    return false;
}

} // namespace tuvela
