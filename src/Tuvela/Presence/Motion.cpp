#include "Tuvela/Presence/Motion.h"

#include "Kernel/Easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuvela {

namespace {

constexpr double rest = 0.001;

} // namespace

double Spring::progress(double t) const {
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(damping, 0.0, 1.0);
    if (zeta >= 1) {
        // Critically damped: no overshoot.
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    }
    const double decay = zeta * omega;
    const double ringing = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-decay * t) * (std::cos(ringing * t) + decay / ringing * std::sin(ringing * t));
}

double Spring::settles() const {
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(damping, 0.01, 1.0);
    if (zeta >= 1)
        return 9.3 / omega; // (1 + wt) e^-wt < 0.001
    const double decay = zeta * omega;
    const double ringing = omega * std::sqrt(1 - zeta * zeta);
    // The envelope of the swing bounds its distance from the target.
    return std::log((1 + decay / ringing) / rest) / decay;
}

double Bezier::progress(double t) const {
    if (duration <= 0 || t >= duration)
        return 1;
    if (t <= 0)
        return 0;
    return Easing::cubic(t / duration, x1, y1, x2, y2);
}

double progress(const Curve& curve, double t) {
    return std::visit([t](const auto& c) { return c.progress(t); }, curve);
}

double settles(const Curve& curve) {
    return std::visit([](const auto& c) { return c.settles(); }, curve);
}

double Tween::at(double now) const {
    if (done(now))
        return to;
    return from + (to - from) * progress(curve, now - begin - delay);
}

bool Tween::done(double now) const { return from == to || now - begin - delay >= settles(curve); }

Tween Tween::toward(double target, double now, Curve next, double wait) const {
    return {at(now), target, now, wait, next};
}

} // namespace tuvela
