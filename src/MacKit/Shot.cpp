#include "MacKit/Shot.h"

#include <cstdlib>

namespace tuvela {

namespace {

// How many thumbnail pixels changed; none when the shots cannot be compared.
std::optional<qsizetype> changed(const Shot& a, const Shot& b) {
    if (a.display != b.display || a.thumb.isEmpty() || a.thumb.size() != b.thumb.size())
        return std::nullopt;
    qsizetype count = 0;
    const auto* x = reinterpret_cast<const unsigned char*>(a.thumb.constData());
    const auto* y = reinterpret_cast<const unsigned char*>(b.thumb.constData());
    for (qsizetype i = 0; i < a.thumb.size(); ++i)
        count += std::abs(int(x[i]) - int(y[i])) >= 7;
    return count;
}

} // namespace

QPointF Shot::toScreen(double x, double y) const {
    return {display.x() + x / scale, display.y() + y / scale};
}

QRectF Shot::toPixels(const QRectF& rect) const {
    return {(rect.x() - display.x()) * scale, (rect.y() - display.y()) * scale, rect.width() * scale,
            rect.height() * scale};
}

QRectF Shot::quietPlace(QSizeF size, const QList<QRectF>& avoid, std::optional<QRectF> near) const {
    return Calm::place(size, display, thumb, avoid, near);
}

Calm::Tone Shot::tone(const QRectF& rect) const {
    return Calm::tone(rect, display, thumb);
}

double Shot::difference(const Shot& other) const {
    auto count = changed(*this, other);
    return count ? double(*count) / double(thumb.size()) : 1.0;
}

bool Shot::shows(const Shot& other) const {
    // Counted in whole pixels, so the threshold does not hang on a rounded share.
    auto count = changed(*this, other);
    return (count ? *count : thumb.size()) >= 6;
}

} // namespace tuvela
