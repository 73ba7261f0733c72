#include "Tuvela/Presence/Orb.h"

#include "MacKit/Brand.h"

#include <QPainterPath>

#include <cmath>
#include <map>

namespace tuvela {

namespace Palette {
QColor red() { return Brand::colour(QStringLiteral("red")); }
QColor green() { return Brand::colour(QStringLiteral("green")); }
} // namespace Palette

namespace {

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// A badge symbol of the system font at size 11 corresponds to the icon font at 13 pixels.
constexpr double badgePixels = 13;

} // namespace

Orb::Badge Orb::badge() const {
    using Kind = Badge::Kind;
    using Weight = Icons::Weight;
    if (phase == Phase::thinking)
        return {Kind::dots, {}, gold, Weight::bold};
    if (phase == Phase::acting) {
        if (!doing)
            return {Kind::dots, {}, gold, Weight::bold};
        Icon icon = Icon::hourglass;
        switch (*doing) {
        case Doing::opening: icon = Icon::open; break;
        case Doing::clicking: icon = Icon::click; break;
        case Doing::writing: icon = Icon::keyboard; break;
        case Doing::showing: icon = Icon::pencil; break;
        case Doing::searching: icon = Icon::search; break;
        case Doing::running: icon = Icon::terminal; break;
        case Doing::waiting: icon = Icon::hourglass; break;
        }
        return {Kind::symbol, icon, gold, Weight::bold};
    }
    if (ending && phase != Phase::preparing) {
        switch (*ending) {
        case Ending::done: return {Kind::symbol, Icon::check, Palette::green(), Weight::heavy};
        case Ending::failed: return {Kind::symbol, Icon::cross, Palette::red(), Weight::heavy};
        case Ending::silent: return {Kind::symbol, Icon::ear, withAlpha(Qt::white, 0.7), Weight::bold};
        }
    }
    return {};
}

bool Orb::moves() const { return phase == Phase::preparing || phase == Phase::thinking || phase == Phase::acting; }

double Orb::ringWidth() const {
    switch (phase) {
    case Phase::off: return 0;
    case Phase::listening:
    case Phase::hearing: return 2 + 3 * double(std::clamp(level, 0.0f, 1.0f));
    default: return 3;
    }
}

QColor Orb::ringColour() const {
    switch (phase) {
    case Phase::off: return Qt::transparent;
    case Phase::listening:
    case Phase::hearing:
        if (ending == Ending::failed)
            return Palette::red();
        return withAlpha(gold, phase == Phase::listening ? 0.55 : 1.0);
    default: return withAlpha(gold, 0.22);
    }
}

double Orb::arcAngle(double seconds, bool quick) {
    const double period = quick ? 0.8 : 1.6;
    return std::remainder(seconds, period) / period * 360;
}

double Orb::dotOpacity(double seconds, int n) { return 0.3 + 0.7 * std::max(0.0, std::sin(6 * seconds - 0.9 * n)); }

QRectF Orb::plate(const QRectF& box) {
    const QSizeF size(28, 19);
    return {QPointF(box.center().x() - size.width() / 2, box.bottom() + 5 - size.height()), size};
}

QImage Orb::greyed(const QImage& picture) {
    static std::map<qint64, QImage> made;
    auto found = made.find(picture.cacheKey());
    if (found != made.end())
        return found->second;
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // Saturation 0.15: each channel keeps 15 % of its distance from the pixel's luminance.
            const double luma = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            auto keep = [&](int c) { return std::clamp(int(std::lround(luma + 0.15 * (c - luma))), 0, qAlpha(p)); };
            line[x] = qRgba(keep(qRed(p)), keep(qGreen(p)), keep(qBlue(p)), qAlpha(p));
        }
    }
    out.setDevicePixelRatio(picture.devicePixelRatio());
    if (made.size() > 8)
        made.clear();
    made[picture.cacheKey()] = out;
    return out;
}

namespace {

// The picture at the size it is drawn, made once per picture and pixel ratio: scaling it on every
// frame would cost more than the rest of the face.
QImage fitted(const QImage& picture, double ratio) {
    static std::map<std::pair<qint64, int>, QImage> made;
    const auto key = std::pair(picture.cacheKey(), int(std::lround(ratio * 100)));
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    const int side = int(std::lround(40 * ratio));
    QImage out = picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(ratio);
    if (made.size() > 16)
        made.clear();
    made[key] = out;
    return out;
}

} // namespace

void Orb::paint(QPainter& painter, const QRectF& box, double seconds, double width, const QImage* picture,
                bool opaque) const {
    // Without translucency a faint colour is mixed with the dark instead, as if over a dark desk.
    const QColor backdrop = [] {
        QColor c = Brand::dark();
        c.setAlphaF(1);
        return c;
    }();
    auto tone = [&](QColor c) {
        if (!opaque || c.alphaF() >= 1)
            return c;
        const float a = c.alphaF();
        return QColor::fromRgbF(c.redF() * a + backdrop.redF() * (1 - a), c.greenF() * a + backdrop.greenF() * (1 - a),
                                c.blueF() * a + backdrop.blueF() * (1 - a), 1);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = box.center();

    // The face picture, 40 x 40; greyed and faded while off.
    if (picture && !picture->isNull()) {
        const QRectF place(centre - QPointF(20, 20), QSizeF(40, 40));
        // Drawn at the target's pixels per point, scaled by any transform (the squeeze).
        const double ratio = painter.device()->devicePixelRatioF() * painter.transform().m11();
        if (phase == Phase::off) {
            if (opaque) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(backdrop);
                painter.drawEllipse(place.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            painter.setOpacity(0.8);
            painter.drawImage(place, fitted(greyed(*picture), ratio));
            painter.setOpacity(1);
        } else {
            painter.drawImage(place, fitted(*picture, ratio));
        }
    }

    // The ring on a circle of 46 points.
    const QRectF ring(centre - QPointF(23, 23), QSizeF(46, 46));
    if (phase != Phase::off && width > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tone(ringColour()), width));
        painter.drawEllipse(ring);
    }
    if (moves()) {
        // The first 30 % of the circle from three o'clock, clockwise, turned by the timeline.
        const double start = arcAngle(seconds, phase == Phase::acting);
        painter.setPen(QPen(gold, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, int(std::lround(-start * 16)), -int(0.3 * 360 * 16));
    }

    // The badge on its plate.
    const Badge b = badge();
    if (b.kind != Badge::Kind::none) {
        const QRectF plateRect = plate(box);
        QPainterPath capsule;
        capsule.addRoundedRect(plateRect, plateRect.height() / 2, plateRect.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Brand::dark()));
        painter.drawPath(capsule);
        const QRectF inner = plateRect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tone(withAlpha(gold, 0.7)), 1));
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        if (b.kind == Badge::Kind::dots) {
            const double d = 4.5, gap = 3;
            const double left = plateRect.center().x() - (3 * d + 2 * gap) / 2;
            painter.setPen(Qt::NoPen);
            for (int n = 0; n < 3; ++n) {
                painter.setBrush(tone(withAlpha(gold, dotOpacity(seconds, n))));
                painter.drawEllipse(QRectF(left + n * (d + gap), plateRect.center().y() - d / 2, d, d));
            }
        } else {
            Icons::paint(painter, b.icon, plateRect, badgePixels, tone(b.colour), b.weight);
        }
    }
    painter.restore();
}

} // namespace tuvela
