#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "MacKit/PointerAct.h"
#include "MacKit/overlays/OverlayView.h"

#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tuvela {

struct PointerTimings {
    Duration step = std::chrono::milliseconds(8);
    Duration rest = std::chrono::milliseconds(2500); // from the last move or action to the fade
    Duration fade = std::chrono::milliseconds(300);
    double press = 0.18;
    double doubleGap = 0.16;
    double effect = 0.6; // a ring or the chevrons
    double chevronGap = 0.09;
    double linger = 0.1; // an effect is dropped this long after it ends
    std::chrono::milliseconds frame{16};
};

// The path of one glide from `start` to `target`: eased along the line and bowed to its left.
struct Glide {
    QPointF start, target;

    double distance() const;
    // min(0.07 d, 46)
    double bow() const;
    // 0 below 4 points, else min(d / 4000 + 0.14, 0.4) seconds.
    double duration() const;
    // The point after `elapsed` seconds.
    QPointF at(double elapsed) const;
};

// The panel's top-left corner for the pointer's tip at `tip`: the 140 x 140 panel is centred on it.
QPoint panelCorner(QPointF tip);

// The gold arrow and its action effects, drawn in the 140 x 140 panel with the tip at its centre.
class PointerView final : public OverlayView {
public:
    struct Effect {
        enum class Kind { press, ring, halfRing, chevron };
        Kind kind;
        double begin = 0, duration = 0;
        int index = 0;   // the chevron's number, 0 ... 2
        double angle = 0; // the chevron's direction, counter-clockwise from the right, y up
    };

    PointerView(std::shared_ptr<Clock> clock, PointerTimings timings);

    // Without a compositor half-transparent pixels show dark: draw the effects solid then, and
    // let the fade end in the panel's hiding.
    bool solid = false;

    void press(double delay);
    void ring(double delay, bool half);
    void chevrons(const QString& direction);

    const std::vector<Effect>& effects() const { return effects_; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Fades from now to 0 over `seconds`.
    void fadeOut(double seconds);
    void stopFade();

    // The arrow's outline relative to the tip, y up.
    static QList<QPointF> arrow();
    // Where chevron `index` sits relative to the tip for the direction's angle, in view points (y down).
    static QPointF chevronOffset(double angle, int index);
    static double angleOf(const QString& direction);

    bool animating() const override;

private:
    // A frame moves the fade on and drops the effects that have ended.
    void step(double now) override;
    void render(QPainter& painter, double now) const override;

    PointerTimings timings_;
    std::vector<Effect> effects_;
    double alpha_ = 1;
    std::optional<std::pair<double, double>> fade_; // begin, duration
};

// The visible pointer: glides along a gently bowed path to where the assistant acts, shows the
// action and fades 2.5 s after its last move. The owner's own cursor never moves. Main thread only.
class Pointer {
public:
    explicit Pointer(std::shared_ptr<Clock> clock = Clock::system(), PointerTimings timings = {});
    ~Pointer();
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // True when this glide ran to its end; false when a newer one took over or it was cancelled.
    QCoro::Task<bool> go(QPointF target, Cancel cancel = never());
    void show(const PointerAct& act);
    void hide();
    // Where the pointer is while it is on the screen.
    std::optional<QPointF> place() const;

    // The owner's cursor, in screen points; none when it cannot be read.
    std::function<std::optional<QPointF>()> cursor;

    PointerView* view() const { return window_.get(); }
    unsigned long way() const { return way_; }

private:
    void rest();
    void placeAt(QPointF point);
    static QCoro::Task<> fadeLater(std::weak_ptr<Pointer*> self, std::shared_ptr<Clock> clock, PointerTimings timings,
                                   Cancel cancel);

    std::shared_ptr<Clock> clock_;
    PointerTimings timings_;
    std::unique_ptr<PointerView> window_;
    std::optional<QPointF> at_;
    std::optional<Cancel> hiding_;
    unsigned long way_ = 0;
    std::shared_ptr<Pointer*> self_;
};

} // namespace tuvela
