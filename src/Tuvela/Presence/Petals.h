#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Tuvela/Presence/Motion.h"
#include "Tuvela/Presence/Placement.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

class Face;

enum class Petal { settings = 0, wish = 1, write = 2, stop = 3 };

struct PetalsTimings {
    Duration leave = std::chrono::milliseconds(300);   // from the pointer leaving to the fold
    Duration removal = std::chrono::milliseconds(350); // from the fold to the panel going
    // How often the pointer is looked at while it rests in the panel's empty corners, where the
    // window system reports nothing (clicks pass through there).
    Duration watch = std::chrono::milliseconds(50);
    Spring out{0.32, 0.48};
    double outStep = 0.07; // each petal comes out this much after the one before (settings first)
    double in = 0.15;      // going in eases in over this long ...
    double inStep = 0.03;  // ... each this much after the one after it (stop first)
    std::chrono::milliseconds frame{16};
};

class PetalsView;

// One petal's invisible button over its drawn disc: the hit shape, the tooltip, the
// accessibility of a button and the click.
class PetalButton final : public QAbstractButton {
public:
    PetalButton(Petal petal, PetalsView* view);
    Petal petal() const { return petal_; }

protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& at) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Petal petal_;
    PetalsView* view_;
};

// The petals' 176 x 176 panel: four discs fanning out of its centre on springs and folding back
// on an ease-in curve, drawn on the clock; its frame timer runs only while a petal moves.
class PetalsView final : public QWidget {
public:
    PetalsView(std::shared_ptr<Clock> clock, PetalsTimings timings);

    // Which petals are shown, and the side they fan out to.
    void setShown(std::array<bool, 4> shown, Placement::Side side);
    bool shown(Petal petal) const { return shown_[std::size_t(petal)]; }
    Placement::Side side() const { return side_; }
    // How far out each petal is now: 0 in, 1 out (a spring passes 1 for a moment).
    double progress(Petal petal) const;
    // Where a petal's disc is now, in the panel's points, and its scale.
    QPointF centre(Petal petal) const;
    double scale(Petal petal) const;

    std::optional<Petal> under; // the petal under the pointer
    std::function<void(Petal)> press = [](Petal) {};
    std::function<void(const QRegion& input, const QRegion& visible)> onShape = [](const QRegion&, const QRegion&) {};
    bool composited = true;

    bool ticking() const { return frames_.isActive(); }
    void tick();
    QImage picture() const;
    // The petals as they are now, drawn afresh at `ratio` pixels per point.
    QImage picture(double ratio) const { return render(now(), ratio); }
    PetalButton* button(Petal petal) const { return buttons_[std::size_t(petal)]; }
    double now() const;

    // One petal as drawn: its disc, ring and symbol, at `scale` and `opacity` around `centre`.
    static void paintPetal(QPainter& painter, Petal petal, QPointF centre, double scale, double opacity, bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    QImage render(double now, double ratio) const;

    std::shared_ptr<Clock> clock_;
    PetalsTimings timings_;
    std::array<bool, 4> shown_{};
    std::array<Tween, 4> progress_{Tween::still(0), Tween::still(0), Tween::still(0), Tween::still(0)};
    Placement::Side side_;
    std::array<PetalButton*, 4> buttons_{};
    QImage picture_;
    QRegion input_, visible_;
    QTimer frames_;
};

// The four petals that come out of the face when the pointer rests on it: settings, a wish, a
// typed request and stop (only while a request is being worked on). Pressing one folds them and
// then hands it to `press`. Main thread only.
class Petals final : public QObject {
public:
    // Listed in order; a raw value outside 0 ... 3 makes no petal.
    static constexpr std::array<Petal, 4> allPetals{Petal::settings, Petal::wish, Petal::write, Petal::stop};
    static std::optional<Petal> petal(int raw);

    struct State {
        bool isOut = false;
        Placement::Side side;
    };

    // `rest` is how long the pointer must rest on the face before the petals come out.
    Petals(Face& face, double rest, std::function<void(Petal)> press, std::shared_ptr<Clock> clock = Clock::system(),
           PetalsTimings timings = {});
    ~Petals() override;

    void show();
    void hide();
    // After the petals came out or began to fold.
    std::function<void()> onOut = [] {};
    // Whether a request is being worked on: the stop petal comes and goes with it.
    void setWorking(bool working);
    bool working() const { return working_; }

    const State& state() const { return state_; }
    PetalsView* panel() const { return panel_; }
    // The pointer entered or left the face or the petals (the window system's notices).
    void entered();
    void exited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void later(Duration wait, std::function<void()> action);
    void watchCorners();
    void refresh();
    bool pointerOn(const QRect& frame) const;

    QPointer<Face> face_;
    Duration rest_;
    std::function<void(Petal)> press_;
    std::shared_ptr<Clock> clock_;
    PetalsTimings timings_;
    State state_;
    bool working_ = false;
    PetalsView* panel_;
    std::optional<Cancel> plan_;
    std::optional<Cancel> leaving_;
    // `show` lets the petals out on the next turn of the event loop; `hide` may take that back.
    std::optional<Cancel> coming_;
};

} // namespace tuvela
