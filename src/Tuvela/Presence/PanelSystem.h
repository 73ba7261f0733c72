#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <memory>

namespace tuvela {

// The pointer as the whole desktop sees it, not just over our windows.
struct PointerState {
    QPoint at;
    bool pressed = false; // any mouse button is held down
};

// What the windowing system does for the floating panels (face, bubble, petals): hints that keep
// them on top, on every workspace and out of the taskbar; the shapes that let clicks through; the
// stacking; the global pointer; the keyboard, which only the bubble takes, only while the owner
// types. The X11 backend is `X11PanelSystem`, the in-memory one `FakePanelSystem`. Main thread.
class PanelSystem {
public:
    virtual ~PanelSystem() = default;

    // Makes a top-level widget a floating panel: frameless, always on top, on every workspace,
    // never in the taskbar or pager, never focused, translucent where it draws nothing.
    virtual void adopt(QWidget* panel, const QString& name) = 0;
    // Whether translucent pixels show what lies below (a compositor runs).
    virtual bool composited() = 0;
    // Clicks reach the panel only inside `input`; the panel shows only `visible` (an empty region:
    // all of it). Panels show their ink: without a compositor X would show the rest darkened, and a
    // window manager's frame takes clicks outside its window's visible shape.
    virtual void shape(QWidget* panel, const QRegion& input, const QRegion& visible) = 0;
    // Shows the panel without activating anything, just below `above` when given (else on top).
    virtual void orderFront(QWidget* panel, QWidget* above) = 0;
    virtual void orderOut(QWidget* panel) = 0;
    virtual PointerState pointer() = 0;
    // The panel takes the keyboard; `giveBack` returns it to whichever window had it.
    virtual void takeKeyboard(QWidget* panel) = 0;
    virtual void giveBack(QWidget* panel) = 0;

    // The one the application uses: X11 on an X display, else plain Qt calls.
    static std::shared_ptr<PanelSystem> system();
};

// A panel's picture made fit for a screen without a compositor, which shows a translucent pixel
// darkened as if over black: pixels at least half covered become opaque in their own colour, the
// rest clear. `shape` is then the region of the opaque pixels.
struct SolidPicture {
    QImage image;
    QRegion shape;
};
SolidPicture solid(const QImage& picture);

// The region of every pixel with any ink (alpha above 0), in the image's logical points.
QRegion inkRegion(const QImage& picture);

} // namespace tuvela
