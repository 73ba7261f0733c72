#include "MacKit/overlays/Shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tuvela {

namespace {

std::vector<float> kernel(double sigma) {
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> weights(std::size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += weights[std::size_t(i + reach)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& w : weights)
        w = float(w / sum);
    return weights;
}

// One pass of the separable blur over coverage values, along x (`step` 1) or y (`step` width).
void blur(const std::vector<float>& in, std::vector<float>& out, int width, int height, bool alongX,
          const std::vector<float>& weights) {
    const int reach = int(weights.size() / 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int sx = alongX ? x + k : x, sy = alongX ? y : y + k;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                    continue;
                sum += weights[std::size_t(k + reach)] * in[std::size_t(sy) * std::size_t(width) + std::size_t(sx)];
            }
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum;
        }
}

} // namespace

std::optional<Shadow::Picture> Shadow::of(const QPainterPath& shape, const QTransform& transform,
                                          const QPainterPath* clip) const {
    const double scale = std::sqrt(std::abs(transform.determinant()));
    const double sigma = std::max(radius * scale, 0.01);
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const QRect bounds = transform.map(shape).boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (bounds.isEmpty())
        return std::nullopt;
    QImage coverage(bounds.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-bounds.topLeft());
        painter.setTransform(transform, true);
        if (clip)
            painter.setClipPath(*clip);
        painter.fillPath(shape, Qt::black);
    }
    const int w = bounds.width(), h = bounds.height();
    std::vector<float> a(std::size_t(w) * std::size_t(h)), b(a.size());
    for (int y = 0; y < h; ++y) {
        const uchar* line = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[std::size_t(y) * std::size_t(w) + std::size_t(x)] = line[x] / 255.0f;
    }
    const std::vector<float> weights = kernel(sigma);
    blur(a, b, w, h, true, weights);
    blur(b, a, w, h, false, weights);

    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    const double strength = std::clamp(opacity * colour.alphaF(), 0.0, 1.0);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double alpha = a[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            alpha = hard ? (alpha >= 0.5 ? 1.0 : 0.0) : alpha * strength;
            const int a8 = int(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
            line[x] = qRgba(colour.red() * a8 / 255, colour.green() * a8 / 255, colour.blue() * a8 / 255, a8);
        }
    }
    const QPointF moved = transform.map(offset) - transform.map(QPointF(0, 0));
    return Picture{std::move(image), bounds.topLeft() + moved.toPoint()};
}

void Shadow::draw(QPainter& painter, const Picture& picture) {
    painter.save();
    painter.resetTransform();
    painter.drawImage(picture.at, picture.image);
    painter.restore();
}

} // namespace tuvela
