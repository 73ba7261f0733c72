#pragma once

#include <variant>

namespace tuvela {

// The motion curves of the panels, as pure functions of elapsed seconds. Views keep a `Tween` per
// moving value, read it at the clock's time on every frame and stop their frame timer once every
// tween has come to rest.

// A spring released from rest: `response` is its period in seconds, `damping` the damping fraction
// (below 1 it overshoots).
struct Spring {
    double response = 0.5;
    double damping = 0.8;

    // The share of the way covered after `t` seconds (0 at 0, about 1 at rest; may pass 1).
    double progress(double t) const;
    // From when on it stays within a thousandth of the target.
    double settles() const;
};

// A cubic Bézier timing curve over `duration` seconds through (0, 0), (x1, y1), (x2, y2), (1, 1).
struct Bezier {
    double duration = 0.25;
    double x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;

    double progress(double t) const;
    double settles() const { return duration; }

    static Bezier easeIn(double duration) { return {duration, 0.42, 0, 1, 1}; }
    static Bezier easeOut(double duration) { return {duration, 0, 0, 0.58, 1}; }
};

using Curve = std::variant<Spring, Bezier>;

double progress(const Curve& curve, double t);
double settles(const Curve& curve);

// One value on its way from `from` to `to`, starting `delay` seconds after `begin`.
struct Tween {
    double from = 0;
    double to = 0;
    double begin = 0;
    double delay = 0;
    Curve curve = Bezier{};

    // A value that is already where it goes.
    static Tween still(double value) { return {value, value, 0, 0, Bezier{0}}; }

    double at(double now) const;
    bool done(double now) const;
    // A new tween from wherever this one is now.
    Tween toward(double target, double now, Curve curve, double delay = 0) const;
};

} // namespace tuvela
