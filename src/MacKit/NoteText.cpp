#include "MacKit/NoteText.h"

#include <QFontMetricsF>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace tuvela {

// Lays out each paragraph of `text` within `width`, stacked with the note's spacings.
std::vector<std::unique_ptr<QTextLayout>> layOut(const NoteText& text, double width, std::vector<int>* starts,
                                                 QSizeF* used) {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    const QStringList parts = text.text.split(QLatin1Char('\n'));
    double y = 0, widest = 0;
    int start = 0;
    QFontMetricsF metrics(text.font);
    for (qsizetype p = 0; p < parts.size(); ++p) {
        auto layout = std::make_unique<QTextLayout>(parts[p], text.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        bool first = true;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            if (!first)
                y += text.lineSpacing;
            first = false;
            line.setPosition({0, y});
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout->endLayout();
        if (first) // an empty paragraph still takes a line
            y += metrics.height();
        if (p + 1 < parts.size())
            y += text.paragraphSpacing + text.lineSpacing;
        if (starts)
            starts->push_back(start);
        start += int(parts[p].size()) + 1;
        paragraphs.push_back(std::move(layout));
    }
    if (used)
        *used = {widest, y};
    return paragraphs;
}


NoteText noteText(const QString& text, double size, const QColor& colour) {
    QFont font;
    // Screen points, as everything on the screen is measured, not typographic points.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::DemiBold);
    return {text, font, colour, 3, 5, std::nullopt};
}

QSizeF measure(const NoteText& text, double width) {
    QSizeF used;
    layOut(text, width, nullptr, &used);
    return used;
}

QSizeF noteSize(const QString& text, double size) {
    const NoteText styled = noteText(text, size, Qt::white);
    QSizeF used = measure(styled, 420);
    if (used.height() >= 420) {
        used = measure(styled, 600);
        if (used.height() >= 420)
            used = measure(styled, 800);
    }
    return {std::ceil(used.width()) + 44, std::ceil(used.height()) + 32};
}

} // namespace tuvela
