#include "MacKit/linux/Backends.h"

#include "MacKit/OwnWindowList.h"

#include <QGuiApplication>

#include "MacKit/linux/X11Capture.h"
#include "MacKit/linux/X11Clipboard.h"
#include "MacKit/linux/X11Events.h"
#include "MacKit/linux/X11HotKey.h"
#include "MacKit/linux/X11Watch.h"
#include "MacKit/linux/X11Windows.h"

namespace tuvela::x11 {

Platform platform() {
    QString why;
    auto windows = Connection::open(&why);
    if (!windows)
        return Platform::none(why);
    Platform platform;
    platform.windows = std::make_shared<X11Windows>(std::move(windows));
    if (auto capture = Connection::open(&why)) {
        platform.capture = std::make_shared<X11Capture>(std::move(capture));
        OwnWindows::followAll(); // the capture leaves out every window of ours
    }
    auto ledger = std::make_shared<Ledger>();
    if (auto events = Connection::open(&why))
        platform.events = std::make_shared<X11Events>(std::move(events), ledger);
    if (auto watch = Connection::open(&why))
        platform.watch = std::make_shared<X11Watch>(std::move(watch), ledger);
    if (auto keys = Connection::open(&why))
        platform.hotKey = std::make_shared<X11HotKey>(std::move(keys));
    // Qt's clipboard needs its GUI application; without one the clipboard serves nothing.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        platform.clipboard = std::make_shared<X11Clipboard>();
    return platform;
}

} // namespace tuvela::x11
