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
    auto pass = [&](std::vector<float>& from, std::vector<float>& to, bool across) {
        const int n = across ? w : h, lines = across ? h : w;
        for (int l = 0; l < lines; ++l) {
            float sum = 0;
            auto at = [&](int i) -> float {
                if (i < 0 || i >= n)
                    return 0;
                return across ? from[std::size_t(l) * w + i] : from[std::size_t(i) * w + l];
            };
            for (int i = -r; i <= r; ++i)
                sum += at(i);
            for (int i = 0; i < n; ++i) {
                (across ? to[std::size_t(l) * w + i] : to[std::size_t(i) * w + l]) = sum / float(2 * r + 1);
                sum += at(i + r + 1) - at(i - r);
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
