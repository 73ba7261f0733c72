#pragma once

#include "Tuvela/Presence/PanelSystem.h"

namespace tuvela {

// The panels on an X display: EWMH states (above, sticky, skip taskbar and pager) written before
// every map, input and bounding shapes through the SHAPE extension, restacking and activation
// through the window manager (_NET_RESTACK_WINDOW, _NET_ACTIVE_WINDOW), the pointer from
// XQueryPointer. On any other Qt platform it falls back to what Qt itself offers.
class X11PanelSystem final : public PanelSystem {
public:
    void adopt(QWidget* panel, const QString& name) override;
    bool composited() override;
    void shape(QWidget* panel, const QRegion& input, const QRegion& visible) override;
    void orderFront(QWidget* panel, QWidget* above) override;
    void orderOut(QWidget* panel) override;
    PointerState pointer() override;
    void takeKeyboard(QWidget* panel) override;
    void giveBack(QWidget* panel) override;

private:
    unsigned long previous_ = 0; // the window that had the keyboard before the bubble took it
};

} // namespace tuvela
