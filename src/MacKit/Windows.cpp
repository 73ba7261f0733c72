/*
 * Filters a window list, in its order, to the owner's programs; a program window with pid 0
 * passes, since it differs from this process's id.
 */
#include "MacKit/Windows.h"

#include <QCoreApplication>

namespace tuvela {

bool ofOwnersProgram(const WindowInfo& window) {
    return window.kind == WindowInfo::Kind::program && window.pid != QCoreApplication::applicationPid();
}

QList<WindowInfo> ofOwnersPrograms(const QList<WindowInfo>& windows) {
    QList<WindowInfo> mine;
    for (const WindowInfo& window : windows)
        if (ofOwnersProgram(window))
            mine.append(window);
    return mine;
}

} // namespace tuvela
