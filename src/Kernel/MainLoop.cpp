#include "Kernel/MainLoop.h"

#include <QCoreApplication>

namespace tuvela {

namespace {

bool ours = false;

// Runs inside the application object's constructor, once the main thread's dispatcher exists:
// threads started later get GLib dispatchers again.
void threadsKeepGlib() {
    if (ours)
        qunsetenv("QT_NO_GLIB");
    ours = false;
}

} // namespace

void mainLoopWithoutGlib() {
    if (qEnvironmentVariableIsSet("QT_NO_GLIB"))
        return;
    qputenv("QT_NO_GLIB", "1");
    ours = true;
    qAddPreRoutine(threadsKeepGlib);
}

} // namespace tuvela
