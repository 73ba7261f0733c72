#include "Ink/Calm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tuvela::Calm {

namespace {

bool finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

int grey(const QByteArray& thumbnail, int c, int r) { return static_cast<unsigned char>(thumbnail[r * columns + c]); }

// Differences to the cell below and to the right; the last row and column compare with themselves.
int busyness(const QByteArray& thumbnail, int c, int r) {
    const int g = grey(thumbnail, c, r);
    const int below = r + 1 < rows ? grey(thumbnail, c, r + 1) : g;
    const int right = c + 1 < columns ? grey(thumbnail, c + 1, r) : g;
    return std::abs(g - below) + std::abs(g - right);
}

} // namespace

QRectF place(QSizeF size, const QRectF& display, const QByteArray& thumbnail, const QList<QRectF>& avoid,
             std::optional<QRectF> near) {
    double w = std::min(size.width(), display.width() - 40);
    double h = std::min(size.height(), display.height() - 90);
    if (!std::isfinite(w) || w < 0)
        w = 0;
    if (!std::isfinite(h) || h < 0)
        h = 0;
    const QRectF centred(display.center().x() - w / 2, display.center().y(), w, h);
    // A degenerate display has no cells to search: answer the centred place.
    if (thumbnail.size() != columns * rows || !finite(display) || display.width() <= 0 || display.height() <= 0)
        return centred;

    const double cellW = display.width() / columns, cellH = display.height() / rows;
    const int blockColumns = std::min(int(std::ceil(w / cellW)) + 1, 126);
    const int blockRows = std::min(int(std::ceil(h / cellH)) + 1, 72);

    // Summed-area table, (rows + 1) x (columns + 1), first row and column zero.
    std::vector<long> table((rows + 1) * (columns + 1), 0);
    auto at = [&](int r, int c) -> long& { return table[r * (columns + 1) + c]; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            at(r + 1, c + 1) = busyness(thumbnail, c, r) + at(r, c + 1) + at(r + 1, c) - at(r, c);

    const bool hasNear = near && finite(*near);
    const QPointF target = hasNear ? near->center() : display.center();
    const double weight = hasNear ? 10 : 1.2;

    std::optional<double> best;
    int bestK = 1, bestJ = 4;
    const int lastJ = std::max(rows - blockRows - 7, 5);
    const int lastK = std::max(columns - blockColumns, 2);
    for (int j = 4; j < lastJ; j += 2) {
        for (int k = 1; k < lastK; k += 2) {
            const QRectF candidate(display.x() + k * cellW, display.y() + j * cellH, blockColumns * cellW,
                                   blockRows * cellH);
            const bool blocked = std::any_of(avoid.begin(), avoid.end(), [&](const QRectF& rect) {
                return candidate.intersects(rect.adjusted(-24, -24, 24, 24));
            });
            if (blocked)
                continue;
            // The block may reach past the table's edge when it is as large as allowed; keep it inside.
            const int r0 = j, c0 = k;
            const int r1 = std::min(j + blockRows, rows), c1 = std::min(k + blockColumns, columns);
            const long sum = at(r1, c1) - at(r0, c1) - at(r1, c0) + at(r0, c0);
            const double mean = double(sum) / (blockColumns * blockRows);
            const QPointF centre = candidate.center();
            const double score = mean + weight * (std::abs(centre.x() - target.x()) / display.width() +
                                                  std::abs(centre.y() - target.y()) / display.height());
            if (!best || score < *best) {
                best = score;
                bestK = k;
                bestJ = j;
            }
        }
    }
    return {display.x() + cellW * (bestK + 0.5), display.y() + cellH * (bestJ + 0.5), w, h};
}

Tone tone(const QRectF& asked, const QRectF& display, const QByteArray& thumbnail) {
    const QRectF rect = asked.normalized();
    if (thumbnail.size() != columns * rows)
        return {0, 99};
    auto cell = [](double v, double min, double extent, int n) {
        const double scaled = extent > 0 ? (v - min) / extent * n : 0;
        if (!std::isfinite(scaled))
            return scaled > 0 ? n - 1 : 0;
        return int(std::clamp(std::floor(scaled), 0.0, double(n - 1)));
    };
    const int c0 = cell(rect.left(), display.left(), display.width(), columns);
    const int c1 = cell(rect.right(), display.left(), display.width(), columns);
    const int r0 = cell(rect.top(), display.top(), display.height(), rows);
    const int r1 = cell(rect.bottom(), display.top(), display.height(), rows);
    long greys = 0, differences = 0, cells = 0;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const int g = grey(thumbnail, c, r);
            greys += g;
            if (c != c1)
                differences += std::abs(g - grey(thumbnail, c + 1, r));
            if (r != r1)
                differences += std::abs(g - grey(thumbnail, c, r + 1));
            ++cells;
        }
    }
    if (cells == 0)
        return {0, 99};
    return {double(greys) / double(cells) / 255, double(differences) / double(cells)};
}

} // namespace tuvela::Calm
