#pragma once

#include "Kernel/Clock.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

class QPainter;

namespace tuvela {

// What the overlay windows share: an own, click-through window (OwnWindows::adopt), a time line
// from its making on the clock, and a frame timer that runs only while something moves. A view
// gives its drawing (`render`), what moves (`animating`) and what a frame changes (`step`).
class OverlayView : public QWidget {
public:
    bool ticking() const { return frames_.isActive(); }
    // One frame: the view's step, its window shaped to what it shows (X11), a repaint; the frame
    // timer stops when nothing moves any more.
    void tick();
    // The view as it looks now.
    QImage picture();
    // Seconds since the view was made, on its clock.
    double now() const;
    virtual bool animating() const = 0;

protected:
    OverlayView(std::shared_ptr<Clock> clock, std::chrono::milliseconds frame, const QString& name);

    // Starts the frame timer unless it runs, and draws a frame at once.
    void animate();
    virtual void step(double) {}
    virtual void render(QPainter& painter, double now) const = 0;
    void paintEvent(QPaintEvent* event) override;

    std::shared_ptr<Clock> clock_;

private:
    Instant epoch_;
    QTimer frames_;
};

} // namespace tuvela
