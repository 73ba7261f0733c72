#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace tuvela {

// The symbols the windows show, from the Material Design icon font (Debian's
// fonts-material-design-icons-iconfont). Shared by the presence and the settings window.
enum class Icon {
    open,      // an arrow out of a box: opening a program
    click,     // the pointer clicking
    keyboard,  // writing; the typed-request petal
    pencil,    // showing marks
    search,
    terminal,
    hourglass, // waiting
    check,     // done; copied
    cross,     // failed; close
    ear,       // nothing was said
    settings,
    wish,      // an idea: the wish petal
    stop,
    copy,
    waveform,  // the tray's own symbol when its picture is missing
};

namespace Icons {

// How heavy a symbol is drawn: the font has one weight, so heavier ones get an outline of their
// own colour.
enum class Weight { regular, semibold, bold, heavy };

// The font's character for the symbol.
QChar glyph(Icon icon);
// Whether the icon font is installed; without it `paint` draws nothing.
bool available();
// The icon font at `pixels` pixels.
QFont font(double pixels);
// Draws the symbol centred in `box`, `pixels` high.
void paint(QPainter& painter, Icon icon, const QRectF& box, double pixels, const QColor& colour,
           Weight weight = Weight::regular);
// The symbol alone on a transparent square, for a button or the tray.
QImage image(Icon icon, int side, const QColor& colour, double ratio = 1);

} // namespace Icons

} // namespace tuvela
