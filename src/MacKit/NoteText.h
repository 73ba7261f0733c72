#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace tuvela {

// How a note's text looks: a semibold font, its colour, line spacing 3 and paragraph spacing 5,
// and an optional glow around the glyphs.
struct NoteText {
    QString text;
    QFont font;
    QColor colour;
    double lineSpacing = 3;
    double paragraphSpacing = 5;
    std::optional<QColor> glow;
};

// The note text's style: the font of `size` points in semibold weight, in `colour`.
NoteText noteText(const QString& text, double size, const QColor& colour);
// The size a note needs: its text measured within 420 points (600, then 800 when it is 420
// points or higher), plus 44 across and 32 down.
QSizeF noteSize(const QString& text, double size);

// Lays the styled text out within `width`; answers the used size.
QSizeF measure(const NoteText& text, double width);

// Lays out each paragraph of `text` within `width`, stacked with the note's spacings; gives each
// paragraph's first position in the text and the used size where asked.
std::vector<std::unique_ptr<QTextLayout>> layOut(const NoteText& text, double width, std::vector<int>* starts,
                                                 QSizeF* used);

} // namespace tuvela
