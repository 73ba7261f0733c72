#pragma once

#include "Kernel/Clock.h"
#include "Tuvela/Presence/Motion.h"
#include "Tuvela/Presence/Orb.h"

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tuvela {

// What the face shows: the conductor's state, the level and whether an update is on offer.
struct FaceLook {
    Orb::Phase phase = Orb::Phase::off;
    float level = 0;
    std::optional<Orb::Doing> doing;
    std::optional<Orb::Ending> ending;
    bool offer = false;

    Orb orb() const;
    // The update mark shows only while off.
    bool marked() const { return offer && phase == Orb::Phase::off; }
    bool operator==(const FaceLook&) const = default;
};

struct FaceTimings {
    std::chrono::milliseconds frame{16};     // while the face squeezes
    std::chrono::milliseconds ringFrame{33}; // while the ring eases to a new level: its steps are 0.6 points
    std::chrono::milliseconds timeline{67};  // the arc and the dots: 15 frames a second
    double ring = 0.15;                       // a level change eases out over this long
    double squeeze = 0.1;                     // the face squeezes to 0.9 ...
    Spring back{0.28, 0.4};                   // ... and springs back
};

// One drawing of the face, 60 x 60 points: the orb, the update mark and the shadow below both.
struct FaceDrawing {
    QImage picture; // what the panel shows
    QRegion body;   // where the orb and its mark are drawn (the shadow is not): clicks land here
    QRegion visible; // the pixels the panel shows: its ink, with the shadow when there is a compositor

    // `ring` is the ring's animated width, `scale` the squeeze; `composited` says whether
    // translucency shows (else no shadow, and solid edges).
    static FaceDrawing make(const FaceLook& look, double seconds, double ring, double scale, bool composited,
                            const QImage* face, double ratio = 1);
    // The 48 x 48 orb box and the update mark's 13 x 13 circle in the face's 60 x 60 points.
    static QRectF orbBox();
    static QRectF markRect();
};

// The face's picture in its panel: draws the look, animates the ring width and the squeeze on the
// clock, and runs its frame timer only while something moves.
class FaceView final : public QWidget {
public:
    FaceView(std::shared_ptr<Clock> clock, FaceTimings timings, QWidget* parent = nullptr);

    void setLook(const FaceLook& look);
    const FaceLook& look() const { return look_; }
    // The squeeze when the petals come out.
    void puff();

    // The face picture the orb draws; none draws the orb without it.
    void setFace(const QImage* face);
    // Whether translucency shows; the panel sets it from the windowing system.
    void setComposited(bool composited);
    // Called when the drawn shape or the visible region changed.
    std::function<void(const QRegion& body, const QRegion& visible)> onShape = [](const QRegion&, const QRegion&) {};

    // Tells the current shape again (to a new listener).
    void tellShape() { onShape(shownBody_, shownVisible_); }
    bool ticking() const { return frames_.isActive(); }
    // One frame: draws the picture for now, tells a changed shape, stops the timer at rest.
    void tick();
    const FaceDrawing& drawing() const { return drawing_; }
    double ring() const;
    double scale() const;
    double now() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Draws the picture for now (unless `always` is false and it would look as the shown one) and
    // runs or stops the frame timer.
    void redraw(bool always = true);

    std::shared_ptr<Clock> clock_;
    FaceTimings timings_;
    FaceLook look_;
    const QImage* face_ = nullptr;
    bool composited_ = true;
    Tween ring_ = Tween::still(0);
    Tween scale_ = Tween::still(1);   // the squeeze going in ...
    std::optional<Tween> back_;       // ... and the spring back once it is in
    double scaleAt(double t) const;
    FaceDrawing drawing_;
    double drawnRing_ = 0; // the ring width in the shown picture
    QRegion shownBody_, shownVisible_;
    QTimer frames_;
};

} // namespace tuvela
