#include "MacKit/overlays/Writing.h"

#include "Kernel/Text.h"

#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace tuvela {

double Writing::duration(const QString& text, const WritingTimings& timings) {
    return std::min(double(text.size()) / timings.charactersPerSecond, timings.longest);
}

Writing::Writing(NoteText text, QRectF frame, double began, WritingTimings timings)
    : text_(std::move(text)), frame_(frame), began_(began), timings_(timings),
      time_(duration(text_.text, timings_)) {
    paragraphs_ = layOut(text_, std::max(frame_.width() - 32, 1.0), &starts_, nullptr);
    int end = 0;
    for (const QString& character : characters(text_.text))
        ends_.push_back(end += int(character.size()));
    glyphs_ = int(ends_.size());
}

int Writing::positionAfter(int glyphs) const {
    return glyphs <= 0 ? 0 : ends_[std::size_t(std::min(glyphs, glyphs_)) - 1];
}

bool Writing::finished(double elapsed) const { return elapsed > time_ + timings_.dotFade; }

int Writing::shown(double elapsed) const {
    if (finished(elapsed))
        return glyphs_;
    const double part = std::clamp(elapsed / std::max(time_, 0.05), 0.0, 1.0);
    return int(part * glyphs_);
}

double Writing::dot(double elapsed) const {
    if (finished(elapsed) || glyphs_ == 0)
        return 0;
    const double size = 0.7 * text_.font.pixelSize();
    return size * std::clamp(1 - 4 * (elapsed - time_), 0.0, 1.0);
}

QPointF Writing::at(int position) const {
    // The line of the glyph before the boundary (of the first glyph at the start), so the end of
    // a wrapped line stays on that line.
    const int glyph = std::max(position - 1, 0);
    std::size_t p = 0;
    while (p + 1 < starts_.size() && starts_[p + 1] <= glyph)
        ++p;
    const QTextLayout& layout = *paragraphs_[p];
    const int local = std::clamp(position - starts_[p], 0, int(layout.text().size()));
    QTextLine line = layout.lineForTextPosition(std::clamp(glyph - starts_[p], 0, int(layout.text().size())));
    if (!line.isValid())
        line = layout.lineAt(std::max(layout.lineCount() - 1, 0));
    if (!line.isValid())
        return {0, 0};
    return {line.cursorToX(local), line.y() + line.height() / 2};
}

QPointF Writing::pen(double elapsed) const {
    const int count = positionAfter(shown(elapsed));
    // The right edge of the last shown glyph, or the left edge of the first before any shows.
    const QPointF point = at(count);
    return {point.x() + inset.x() + 3 + dot(elapsed) / 2, point.y() + inset.y()};
}

void Writing::drawText(QPainter& painter, QPointF origin, int shown, const QColor& colour) const {
    painter.setPen(colour);
    for (std::size_t p = 0; p < paragraphs_.size(); ++p) {
        const QTextLayout& layout = *paragraphs_[p];
        const int start = starts_[p];
        if (start >= shown)
            break;
        const int visible = shown - start;
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            if (line.textStart() >= visible)
                break;
            if (line.textStart() + line.textLength() <= visible) {
                line.draw(&painter, origin);
                continue;
            }
            // The line being written: only up to the writing point.
            const double x = line.cursorToX(visible);
            painter.save();
            painter.setClipRect(QRectF(origin.x() - 4, origin.y() + line.y() - 4, x + 4, line.height() + 8),
                                Qt::IntersectClip);
            line.draw(&painter, origin);
            painter.restore();
            break;
        }
    }
}

void Writing::paint(QPainter& painter, double now) const {
    const double elapsed = now - began_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (card_) {
        QColor ground = QColor::fromRgbF(0.07f, 0.11f, 0.2f, 0.9f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRoundedRect(frame_, 16, 16);
    }
    painter.setFont(text_.font);
    // The line below the pen: layouts from the top of the text area.
    const QPointF origin = frame_.topLeft() + inset;
    const int count = positionAfter(shown(elapsed));
    if (count > 0) {
        if (text_.glow) {
            QColor glow = *text_.glow;
            glow.setAlphaF(0.28f);
            for (QPointF offset : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5),
                                   QPointF(-1, -1), QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1),
                                   QPointF(-2.5, 0), QPointF(2.5, 0), QPointF(0, -2.5), QPointF(0, 2.5)})
                drawText(painter, origin + offset, count, glow);
        }
        drawText(painter, origin, count, text_.colour);
    }
    const double diameter = dot(elapsed);
    if (diameter > 0) {
        const QPointF centre = frame_.topLeft() + pen(elapsed);
        painter.setPen(Qt::NoPen);
        painter.setBrush(text_.colour);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
    }
    painter.restore();
}

} // namespace tuvela
