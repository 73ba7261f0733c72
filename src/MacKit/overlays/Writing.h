#pragma once

#include "MacKit/Drawing.h"
#include "MacKit/NoteText.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;

namespace tuvela {

struct WritingTimings {
    double charactersPerSecond = 60;
    double longest = 1.4; // seconds
    double dotFade = 0.25; // seconds after the writing
    std::chrono::milliseconds tick{1000 / 60};
};

// A note written out as if by hand: its glyphs revealed one after another, a pen dot at the
// writing point that shrinks away when the writing ends. Drawn by the marks view.
class Writing {
public:
    // `began` is the writing's start on the owner's time line, in seconds.
    Writing(NoteText text, QRectF frame, double began, WritingTimings timings = {});

    static constexpr QPointF inset{18, 14};

    // The writing time: one character in 1/60 s, at most 1.4 s.
    static double duration(const QString& text, const WritingTimings& timings = {});

    double began() const { return began_; }
    double time() const { return time_; }
    // The characters the owner sees (a letter with its marks, an emoji: one each).
    int glyphs() const { return glyphs_; }
    // How many glyphs show `elapsed` seconds after the start, and the pen dot's diameter then.
    int shown(double elapsed) const;
    double dot(double elapsed) const;
    // The writing and the dot's fade are over: nothing moves any more.
    bool finished(double elapsed) const;
    // Where the pen dot's centre is, `elapsed` seconds after the start, inside the frame.
    QPointF pen(double elapsed) const;

    const QRectF& frame() const { return frame_; }
    void setCard(bool card) { card_ = card; }
    bool card() const { return card_; }
    const NoteText& text() const { return text_; }

    // Paints the note at its frame.
    void paint(QPainter& painter, double now) const;

private:
    // The x of the glyph boundary at `position` and the middle of its line, inside the text area.
    QPointF at(int position) const;
    // The position in the text after the first `glyphs` glyphs.
    int positionAfter(int glyphs) const;
    void drawText(QPainter& painter, QPointF origin, int shown, const QColor& colour) const;

    NoteText text_;
    QRectF frame_;
    double began_;
    WritingTimings timings_;
    double time_;
    int glyphs_ = 0;
    bool card_ = false;
    std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
    std::vector<int> starts_; // each paragraph's first position in the text
    std::vector<int> ends_;   // the position in the text after each glyph
};

} // namespace tuvela
