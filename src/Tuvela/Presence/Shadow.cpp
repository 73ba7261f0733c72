#include "Tuvela/Presence/Shadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tuvela {

QImage shadowOf(const QImage& layer, double alpha, double radius, double down) {
    const int w = layer.width(), h = layer.height();
    std::vector<float> cover(std::size_t(w) * h), scratch(cover.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x)
            cover[std::size_t(y) * w + x] = float(qAlpha(line[x])) / 255.0f;
    }
    const int r = std::max(1, int(std::lround(radius * layer.devicePixelRatio() / 2)));
    // One box blur along every row or column: a running sum over a line padded with clear pixels.
    std::vector<float> line(std::size_t(std::max(w, h) + 2 * r + 1), 0.0f);
    auto pass = [&](std::vector<float>& from, std::vector<float>& to, bool across) {
        const int n = across ? w : h, lines = across ? h : w;
        const std::size_t step = across ? 1 : std::size_t(w);
        const float scale = 1.0f / float(2 * r + 1);
        for (int l = 0; l < lines; ++l) {
            const std::size_t first = across ? std::size_t(l) * w : std::size_t(l);
            std::fill(line.begin(), line.end(), 0.0f);
            for (int i = 0; i < n; ++i)
                line[std::size_t(i + r)] = from[first + std::size_t(i) * step];
            float sum = 0;
            for (int i = 0; i < 2 * r; ++i)
                sum += line[std::size_t(i)];
            for (int i = 0; i < n; ++i) {
                sum += line[std::size_t(i + 2 * r)];
                to[first + std::size_t(i) * step] = sum * scale;
                sum -= line[std::size_t(i)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(cover, scratch, true);
        pass(scratch, cover, false);
    }
    QImage out(layer.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int shift = int(std::lround(down * layer.devicePixelRatio()));
    for (int y = shift; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(cover[std::size_t(y - shift) * w + x] * alpha * 255), 0, 255));
    }
    out.setDevicePixelRatio(layer.devicePixelRatio());
    return out;
}


} // namespace tuvela
