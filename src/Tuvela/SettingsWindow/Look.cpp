/*
 * Supplies the settings window's colours, fonts, symbols and small ready-made controls. A symbol
 * name is looked up in a table of code points, and its glyph is drawn with an icon font that is
 * loaded once, on first use; a label carries the glyph as text, while a button gets it painted
 * into an icon. When the name or the font is missing, the symbol stays blank instead of showing a
 * wrong character. Text colours come from the widget's palette, or from the application's when
 * there is no widget. Everything here needs a running QApplication.
 */
#include "Tuvela/SettingsWindow/Look.h"

#include "MacKit/Brand.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace tuvela::ui::Look {

namespace {

const char* const symbolFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

QString symbolFamily() {
    // Runs once and keeps its answer for the life of the process, so a font installed later is not
    // noticed. An empty family means there is no symbol font, which haveSymbols() reports.
    static const QString family = [] {
        // A file that cannot be loaded gives -1, for which the family list is empty, so the search
        // falls through to the installed fonts.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(symbolFile));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
        // Installed elsewhere: fontconfig may still know it.
        return QFontDatabase::families().contains(QStringLiteral("Material Icons")) ? QStringLiteral("Material Icons")
                                                                                     : QString();
    }();
    return family;
}

// The design's symbol names and the Material Icons code points that stand for them.
const QHash<QString, char16_t>& glyphs() {
    // Every code point must fit in 16 bits, since glyph() returns a single QChar. A new symbol
    // needs only a line here.
    static const QHash<QString, char16_t> table{
        {"waveform", 0xe1b8},                     // graphic_eq
        {"wand.and.stars", 0xe663},               // auto_fix_high
        {"folder", 0xe2c7},                       // folder
        {"chart.bar", 0xe26b},                    // bar_chart
        {"lock.shield", 0xef3d},                  // admin_panel_settings
        {"gearshape", 0xe8b8},                    // settings
        {"person.wave.2", 0xe91f},                // record_voice_over
        {"bubble.left.and.bubble.right", 0xe0bf}, // forum
        {"laptopcomputer", 0xe31e},               // laptop
        {"ear", 0xe023},                          // hearing
        {"desktopcomputer", 0xe30a},              // computer
        {"server.rack", 0xe875},                  // dns
        {"speaker.wave.2", 0xe050},               // volume_up
        {"sparkles", 0xe65f},                     // auto_awesome
        {"g.circle", 0xe927},                     // g_translate
        {"cloud", 0xe2bd},                        // cloud
        {"asterisk", 0xe1eb},                     // emergency
        {"circle.hexagongrid", 0xeaa6},           // hive
        {"sparkle", 0xe3e4},                      // flare
        {"key", 0xe73c},                          // key
        {"hand.point.up.left", 0xe913},           // touch_app
        {"brain", 0xea4a},                        // psychology
        {"checkmark.circle.fill", 0xe86c},        // check_circle
        {"checkmark", 0xe5ca},                    // check
        {"minus.circle", 0xe15d},                 // remove_circle_outline
        {"play.fill", 0xe037},                    // play_arrow
        {"text.badge.checkmark", 0xf0c5},         // fact_check
        {"lightbulb", 0xe0f0},                    // lightbulb
    };
    return table;
}

} // namespace

QColor gold() { return Brand::gold(); }
QColor green() { return QColor(0x2e, 0xa0, 0x43); }
QColor orange() { return QColor(0xe0, 0x7b, 0x00); }
QColor red() { return QColor(0xd7, 0x30, 0x2a); }
QColor focus(const QWidget* widget) {
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::Highlight);
}

// Begins with the bare ":focus", so the caller must put the selector directly before it:
// "QPushButton" + focusRing() gives "QPushButton:focus { … }". The highlight colour is written in
// as text, so a sheet already set does not follow a later palette change.
QString focusRing() {
    return QStringLiteral(":focus { border: 2px solid %1; }").arg(focus(nullptr).name());
}

// Alpha runs from 0 to 1 and replaces the palette colour's own: 0.55 leaves the text colour a
// little over half opaque, so it suits light and dark themes alike.
QColor ink(const QWidget* widget, double alpha) {
    QColor colour = widget ? widget->palette().color(QPalette::WindowText) : QApplication::palette().color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QColor secondary(const QWidget* widget) { return ink(widget, 0.55); }
QColor tertiary(const QWidget* widget) { return ink(widget, 0.3); }

QFont font(int pixels, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont digits(int pixels) {
    // The system's sans has digits of one width already.
    return Look::font(pixels);
}

// Looks up without inserting; an unknown name gives the null QChar that icon() and setSymbol()
// test for.
QChar glyph(const QString& symbol) {
    const auto found = glyphs().constFind(symbol);
    return found == glyphs().constEnd() ? QChar() : QChar(*found);
}

QFont symbolFont(int pixels) {
    QFont font(symbolFamily());
    font.setPixelSize(pixels);
    return font;
}

bool haveSymbols() { return !symbolFamily().isEmpty(); }

QIcon icon(const QString& symbol, const QColor& colour, int pixels) {
    const QChar c = glyph(symbol);
    // A null icon leaves the button empty but usable through its tooltip and accessible name.
    if (c.isNull() || !haveSymbols())
        return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
    // The pixmap is sized in device pixels and then told its ratio, so the painter still works in
    // logical ones: 18 pixels at ratio 2 make a 36 by 36 pixmap, drawn into as 18 by 18. The ratio
    // has to be set before the painter is opened.
    QPixmap pixmap(QSize(pixels, pixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(symbolFont(pixels));
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, QString(c));
    return QIcon(pixmap);
}

void setSymbol(QLabel* label, const QString& name, const QColor& colour, int pixels) {
    const QChar c = glyph(name);
    label->setFont(symbolFont(pixels));
    // Without the symbol font the code point would be drawn as a placeholder box from some other
    // font, so the text is left empty.
    label->setText(c.isNull() || !haveSymbols() ? QString() : QString(c));
    // Qualified because the parameter of the same name hides the function.
    Look::colour(label, colour);
}

QLabel* symbol(const QString& name, const QColor& colour, int pixels, int box, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbol(label, name, colour, pixels);
    label->setAlignment(Qt::AlignCenter);
    if (box > 0)
        label->setFixedWidth(box);
    return label;
}

QLabel* text(const QString& text, int pixels, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font(pixels));
    return label;
}

// Changes a copy of the widget's palette, so its other roles stay as they were.
void colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    // Labels inside a button (the cards' tiles) draw with the button's text role.
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QPushButton* prominent(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(font(13, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    // The four values go in with one arg() call, in order: normal, hover and pressed background,
    // then the focus rule. That rule comes last and brings back a border that the first rule
    // removes.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: #1b1b1b; border: none; border-radius: 6px; padding: 4px 12px; }"
        "QPushButton:hover { background: %2; }"
        "QPushButton:pressed { background: %3; }"
        "QPushButton:disabled { background: #d8d8d8; color: #8a8a8a; }"
        "QPushButton%4")
                              .arg(gold().name(), gold().lighter(108).name(), gold().darker(110).name(), focusRing()));
    return button;
}

QPushButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    // The colour is taken once, from the parent's palette, and painted into the icon; a later
    // theme change does not recolour it.
    button->setIcon(icon(symbol, secondary(parent), 18));
    button->setIconSize(QSize(18, 18));
    // An 18-pixel icon in a 26-pixel square leaves 4 pixels on each side, and the fixed size keeps
    // rows even.
    button->setFixedSize(26, 26);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 4px; }"
                                         "QPushButton") + focusRing());
    return button;
}

QPushButton* link(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font(13));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 2px 4px; }"
                                         "QPushButton:hover { text-decoration: underline; }"
                                         "QPushButton%2")
                              .arg(QColor(0x1f, 0x6f, 0xd1).name(), focusRing()));
    return button;
}

} // namespace tuvela::ui::Look
