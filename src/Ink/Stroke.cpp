#include "Ink/Stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuvela {

namespace {

constexpr double pi = std::numbers::pi;

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

QPointF bezier(QPointF a, QPointF b, QPointF c, QPointF d, double t) {
    const double u = 1 - t;
    return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

QList<QPointF> bezierPoints(QPointF a, QPointF b, QPointF c, QPointF d) {
    QList<QPointF> points;
    points.reserve(41);
    for (int i = 0; i <= 40; ++i)
        points.append(bezier(a, b, c, d, i / 40.0));
    return points;
}

} // namespace

QList<QPointF> outline(const Stroke& stroke, const Random& random) {
    const auto& points = stroke.points;
    const qsizetype n = points.size();
    if (n < 3)
        return {};
    const double phase = random(0, 6);
    QList<QPointF> left, right;
    left.reserve(n);
    right.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF p = points[i];
        const QPointF prev = points[std::max<qsizetype>(i - 1, 0)];
        const QPointF next = points[std::min<qsizetype>(i + 1, n - 1)];
        const QPointF d = next - prev;
        const double len = std::max(length(d), 0.001);
        const double f = double(i) / double(n - 1);
        const double g = std::clamp(f, 0.02, 0.98);
        const double taper = std::pow(std::sin(g * pi), 0.45);
        const double wobble = std::sin(phase + 9 * f);
        const double half = stroke.width * (0.08 * wobble + 0.35 + 0.65 * taper) / 2;
        const QPointF normal(-d.y() / len, d.x() / len);
        left.append(p + normal * half);
        right.append(p - normal * half);
    }
    std::reverse(right.begin(), right.end());
    left.append(right);
    return left;
}

Stroke Stroke::circle(const QRectF& rect, const Random& random) {
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const double r = std::max(rx, ry);
    const double amplitude = r <= 1 ? 0.035 : std::min(5 / r, 0.035);
    const double start = random(-2.5, -1.9);
    const double phase = random(0, 6);
    const QPointF mid = rect.center();
    Stroke stroke{{}, 6};
    stroke.points.reserve(91);
    for (int i = 0; i <= 90; ++i) {
        const double t = i / 90.0;
        const double theta = start + t * 6.833185307179586;
        const double k = 1 + amplitude * std::sin(phase + 2 * theta) + 0.07 * (t - 0.5);
        stroke.points.append({mid.x() + std::cos(theta) * rx * k,
                              mid.y() + std::sin(theta) * ry * k + 0.02 * rx * std::cos(theta)});
    }
    return stroke;
}

Stroke Stroke::curve(QPointF a, QPointF b, QPointF c, QPointF d, double width) {
    return {bezierPoints(a, b, c, d), width};
}

Stroke Stroke::free(const QList<QPointF>& points, double width) {
    const qsizetype n = points.size();
    if (n < 2)
        return {points, width};
    Stroke stroke{{}, width};
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF p1 = points[i], p2 = points[i + 1];
        const QPointF p0 = i > 0 ? points[i - 1] : p1;
        const QPointF p3 = i + 2 < n ? points[i + 2] : p2;
        const double steps = std::floor(length(p2 - p1) / 8);
        const int m = std::isfinite(steps) ? int(std::clamp(steps, 8.0, 40.0)) : 8;
        for (int k = 0; k < m; ++k) {
            const double t = double(k) / m;
            const QPointF a = (p2 - p0) * t;
            const QPointF b = (p0 * 2 - p1 * 5 + p2 * 4 - p3) * (t * t);
            const QPointF c = (p1 * 3 - p0 - p2 * 3 + p3) * (t * t * t);
            stroke.points.append(p1 + (a + b + c) * 0.5);
        }
    }
    stroke.points.append(points.last());
    return stroke;
}

QList<Stroke> Stroke::bracket(const QRectF& rect, double side) {
    const double x0 = side < 0 ? rect.left() - 8 : rect.right() + 8;
    const double depth = std::min(0.06 * rect.height() + 12, 26.0);
    const double curl = std::min(rect.height() / 4, depth);
    const double e = side * depth;
    const double midY = rect.center().y();
    auto half = [&](double edge, double towards) {
        // towards is +1 for the upper half (it runs down to the tip), -1 for the lower.
        auto points = bezierPoints({x0, edge}, {x0 + 0.6 * e, edge}, {x0 + 0.5 * e, edge + towards * 0.6 * curl},
                                   {x0 + 0.5 * e, edge + towards * curl});
        auto second = bezierPoints({x0 + 0.5 * e, edge + towards * curl}, {x0 + 0.46 * e, midY - towards * 0.4 * curl},
                                   {x0 + 0.55 * e, midY - towards * 2}, {x0 + e, midY});
        points.append(second.mid(1));
        return Stroke{points, 6};
    };
    return {half(rect.top(), 1), half(rect.bottom(), -1)};
}

Stroke Stroke::underline(const QRectF& rect, const Random& random) {
    const double w = rect.width();
    const double whole = std::floor(w / 8);
    const int steps = std::isfinite(whole) ? int(std::clamp(whole, 20.0, 100000.0)) : 20;
    const double phase = random(0, 3);
    const double sag = std::min(0.012 * w + 2, 5.0);
    Stroke stroke{{}, 6};
    stroke.points.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        const double m = double(i) / steps;
        stroke.points.append({rect.left() - 4 + m * (w + 8),
                              rect.bottom() + 5 + sag * std::sin(m * pi) + 1.3 * std::sin(phase + 7 * m) - 2 * m});
    }
    return stroke;
}

Stroke Stroke::frame(const QRectF& rect, const Random& random) {
    const double r = std::min({rect.width() / 3, rect.height() / 3, 14.0});
    const double phase = random(0, 6);
    Stroke stroke{{}, 5.5};
    auto& points = stroke.points;
    auto side = [&](QPointF a, QPointF b) {
        const double whole = std::floor(length(b - a) / 14);
        const int steps = std::isfinite(whole) ? int(std::clamp(whole, 6.0, 100000.0)) : 6;
        const bool horizontal = std::abs(b.y() - a.y()) < 1;
        for (int i = 0; i <= steps; ++i) {
            const double l = double(i) / steps;
            const double push = 1.6 * std::sin(l * pi) * std::sin(phase + 0.05 * double(points.size()));
            QPointF p = a + (b - a) * l;
            if (horizontal)
                p.ry() += push;
            else
                p.rx() += push;
            points.append(p);
        }
    };
    auto corner = [&](QPointF centre, auto at) {
        for (int k = 1; k <= 7; ++k)
            points.append(centre + at(k * pi / 16));
    };
    const double x0 = rect.left(), x1 = rect.right(), y0 = rect.top(), y1 = rect.bottom();
    side({x0 + r, y0}, {x1 - r, y0});
    corner({x1 - r, y0 + r}, [&](double t) { return QPointF(r * std::sin(t), -r * std::cos(t)); });
    side({x1, y0 + r}, {x1, y1 - r});
    corner({x1 - r, y1 - r}, [&](double t) { return QPointF(r * std::cos(t), r * std::sin(t)); });
    side({x1 - r, y1}, {x0 + r, y1});
    corner({x0 + r, y1 - r}, [&](double t) { return QPointF(-r * std::sin(t), r * std::cos(t)); });
    side({x0, y1 - r}, {x0, y0 + r});
    corner({x0 + r, y0 + r}, [&](double t) { return QPointF(-r * std::cos(t), -r * std::sin(t)); });
    points.append({x0 + r + 16, y0 - 2});
    return stroke;
}

} // namespace tuvela
