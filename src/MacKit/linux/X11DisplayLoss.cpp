#include "MacKit/DisplayLoss.h"

#include "Kernel/ProcessEnd.h"

#include <QGuiApplication>

#include "MacKit/linux/X11.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace tuvela::DisplayLoss {

namespace {

std::function<void()>* lostHandler = nullptr;
std::atomic_flag ending = ATOMIC_FLAG_INIT;

[[noreturn]] void lost() {
    if (!ending.test_and_set()) {
        if (lostHandler && *lostHandler)
            (*lostHandler)();
        endProcess(1);
    }
    // Another thread found out first and is ending the process.
    for (;;)
        ::pause();
}

// Xlib's default would call exit() on this thread while the others run on.
int ioError(Display*) { lost(); }

// The toolkit ends the process with exit() when its own connection broke; the normal end never
// calls exit(), so anything reaching here with a broken display is that.
void atExit() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection() && xcb_connection_has_error(x11->connection()))
        lost();
}

} // namespace

void watch(std::function<void()> handler) {
    static std::once_flag once;
    std::call_once(once, [&] {
        lostHandler = new std::function<void()>(std::move(handler));
        XSetIOErrorHandler(ioError);
        std::atexit(atExit);
    });
}

} // namespace tuvela::DisplayLoss
