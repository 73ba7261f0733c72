/*
 * Paints a window at its current size, wholly in the colour given at construction or else in four
 * fixed colours meeting at its middle.
 */
#pragma once

#include <QColor>
#include <QPainter>
#include <QRasterWindow>

namespace tuvela::test {

// A frameless window of four coloured quarters, or of one colour.
class Pattern : public QRasterWindow {
public:
    static constexpr QRect place{200, 150, 800, 600};
    static inline const QColor quarters[4] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
                                              QColor(230, 220, 30)}; // top left, top right, bottom left, bottom right

    explicit Pattern(std::optional<QColor> solid = std::nullopt) : solid_(solid) {
        // Qt::Widget is zero and adds no flag, so only a one-colour window is kept above others.
        setFlags(Qt::Window | Qt::FramelessWindowHint | (solid ? Qt::WindowStaysOnTopHint : Qt::Widget));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (solid_) {
            painter.fillRect(QRect(QPoint(0, 0), size()), *solid_);
            return;
        }
        // Halves round down and the right and bottom quarters take the rest, leaving no gap: a
        // width of 801 splits into 400 and 401.
        int w = width() / 2, h = height() / 2;
        painter.fillRect(0, 0, w, h, quarters[0]);
        painter.fillRect(w, 0, width() - w, h, quarters[1]);
        painter.fillRect(0, h, w, height() - h, quarters[2]);
        painter.fillRect(w, h, width() - w, height() - h, quarters[3]);
    }

private:
    std::optional<QColor> solid_;
};

} // namespace tuvela::test
