#pragma once

#include "Kernel/Clock.h"
#include "Tuvela/Presence/FaceView.h"
#include "Tuvela/Presence/PanelSystem.h"

#include <QList>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

class Petals;

// The area that fills the face panel and takes every mouse event of it: a click toggles, a drag of
// 4 points or more moves the panel, a control-click or a right-click opens the menu.
class FaceArea final : public QWidget {
public:
    explicit FaceArea(QWidget* parent = nullptr);

    std::function<void()> onDrag = [] {};  // a drag has just started
    std::function<void()> onClick = [] {}; // a press and release without a drag
    std::function<void()> onMove = [] {};  // a drag (or a control-click) ended
    // Builds the context menu when it opens; the area deletes it once it closes.
    std::function<QMenu*()> menuMaker = [] { return new QMenu; };
    // Moves the panel during a drag; the face fills it.
    std::function<void(QPoint)> moveTo = [](QPoint) {};

    QPointF from;   // the pointer at the last press, in screen points
    QPointF origin; // the panel's origin at the last press
    bool dragged = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void popUp(QPoint at);
};

class Defaults;

// The face's place across runs: the panel's top-left corner in screen points.
struct FaceMemory {
    std::function<std::optional<QPoint>()> load = [] { return std::optional<QPoint>(); };
    std::function<void(QPoint)> save = [](QPoint) {};

    // Kept in the defaults under "face" as {"x": ..., "y": ...}; anything else there is no place.
    static FaceMemory in(Defaults& defaults);
};

// The floating face: a 60 x 60 panel on top of every window on every workspace that shows the
// assistant's state, toggles listening on a click, moves on a drag and keeps itself on a screen.
// The bubble and the petals attach to it as children and move with it. Main thread only.
class Face final : public QObject {
public:
    // `menu` builds the context menu each time it opens.
    explicit Face(std::function<QMenu*()> menu, std::shared_ptr<PanelSystem> panels = PanelSystem::system(),
                  FaceMemory memory = {}, std::shared_ptr<Clock> clock = Clock::system(), FaceTimings timings = {});
    ~Face() override;

    // What it shows; the owner sets it at every change of the state.
    void setLook(const FaceLook& look);
    const FaceLook& look() const;

    // Listening on and off: a click calls `turnOff` unless the phase is off, else `turnOn`.
    std::function<void()> turnOn = [] {};
    std::function<void()> turnOff = [] {};
    // Called every time the face has settled at a place.
    std::function<void()> onMove = [] {};

    Petals* petals() const { return petals_; }
    // Set by the petals themselves: the face then squeezes as they come out.
    void setPetals(Petals* petals);
    void puff();

    void orderFront();
    void orderOut();
    bool isVisible() const;
    // The panel's frame in screen points.
    QRect frame() const;
    void moveTo(QPoint origin);

    // The bubble and the petals: they move with the face and are ordered out with it.
    void addChild(QWidget* child);
    void removeChild(QWidget* child);
    bool hasChild(QWidget* child) const;

    QWidget* panel() const { return panel_; }
    FaceArea* area() const { return area_; }
    FaceView* view() const { return view_; }
    PanelSystem& panels() const { return *panels_; }

private:
    void settle();

    std::shared_ptr<PanelSystem> panels_;
    FaceMemory memory_;
    QWidget* panel_;
    FaceArea* area_;
    FaceView* view_;
    Petals* petals_ = nullptr;
    QList<QPointer<QWidget>> children_;
};

} // namespace tuvela
