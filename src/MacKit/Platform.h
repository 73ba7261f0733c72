#pragma once

#include "MacKit/Capture.h"
#include "MacKit/Clipboard.h"
#include "MacKit/Events.h"
#include "MacKit/GlobalHotKey.h"
#include "MacKit/Windows.h"

#include <QString>

#include <memory>

namespace tuvela {

namespace fake {
class Desktop;
}

// The desktop services the body uses, chosen in this one place: the X11 ones of this computer,
// or an in-memory desktop for tests.
struct Platform {
    std::shared_ptr<Windows> windows;
    std::shared_ptr<Capture> capture;
    std::shared_ptr<EventPoster> events;
    std::shared_ptr<InputWatch> watch;
    std::shared_ptr<Clipboard> clipboard;
    // Why the desktop cannot be served (no X display, a missing extension); empty when it can.
    // Services of an unavailable platform answer nothing and their captures fail with this text.
    QString unavailable;
    // Made on the main thread (its events are read there).
    std::shared_ptr<GlobalHotKey> hotKey;

    // The X11 desktop named by DISPLAY, made once per process (the input poster borrows spare key
    // codes of the keymap for typing). The clipboard needs a running QGuiApplication.
    static Platform linux();
    // In the in-memory desktop's library (MacKitFake), which only tests link.
    static Platform fake(std::shared_ptr<fake::Desktop> desktop);
    // Services that serve nothing, saying why.
    static Platform none(const QString& why);
};

} // namespace tuvela
