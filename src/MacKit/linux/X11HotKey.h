#pragma once

#include "MacKit/GlobalHotKey.h"
#include "MacKit/linux/X11.h"

#include <memory>

class QSocketNotifier;

namespace tuvela::x11 {

// XGrabKey of Space on the root window, once for each state of NumLock (Mod2) and CapsLock, on a
// connection of its own whose events are read on the main thread.
class X11HotKey final : public GlobalHotKey {
public:
    explicit X11HotKey(std::unique_ptr<Connection> x);
    ~X11HotKey() override;

    QString grab(unsigned modifiers) override;
    void release() override;

private:
    void read();
    void ungrab(unsigned modifiers);

    std::unique_ptr<Connection> x_;
    QSocketNotifier* notifier_ = nullptr;
    int space_ = 0;
    int grabbed_ = -1;
};

} // namespace tuvela::x11
