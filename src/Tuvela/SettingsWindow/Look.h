#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>

class QWidget;

// The settings window's colours, type and symbols. Sizes are pixels of the window's 560-wide
// form; the symbols are Material Icons glyphs standing in for the names the design uses.
namespace tuvela::ui::Look {

QColor gold();
QColor green();
QColor orange();
QColor red();
// Where the keyboard is: the palette's highlight.
QColor focus(const QWidget* widget);
// The style-sheet rule that draws it around a flat control, after the control's selector.
QString focusRing();
// The text colour of the widget's palette at the given strength (0.5 is "secondary").
QColor ink(const QWidget* widget, double alpha = 1);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);

// The system font at a pixel size and weight.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);
// Digits of equal width.
QFont digits(int pixels);

// The glyph of a symbol name ("checkmark.circle.fill"), or none when the name is unknown.
QChar glyph(const QString& symbol);
QFont symbolFont(int pixels);
bool haveSymbols();
QIcon icon(const QString& symbol, const QColor& colour, int pixels);

// A label showing one symbol, `box` pixels wide (0: its natural width).
QLabel* symbol(const QString& name, const QColor& colour, int pixels, int box = 0, QWidget* parent = nullptr);
void setSymbol(QLabel* label, const QString& name, const QColor& colour, int pixels);
QLabel* text(const QString& text, int pixels, QWidget* parent = nullptr);
void colour(QWidget* widget, const QColor& colour);
// The accent-filled button of a form row ("Зберегти", "Додати", installs).
QPushButton* prominent(const QString& title, QWidget* parent = nullptr);
// A plain button showing only a symbol, with a tooltip.
QPushButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent = nullptr);
// A text button that looks like a link.
QPushButton* link(const QString& title, QWidget* parent = nullptr);

} // namespace tuvela::ui::Look
