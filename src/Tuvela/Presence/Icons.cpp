#include "Tuvela/Presence/Icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainterPath>

namespace tuvela::Icons {

namespace {

const char* const fontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The family the font registers under, loaded once; empty when it is missing.
const QString& family() {
    static const QString name = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Material Icons")))
            return QStringLiteral("Material Icons");
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return name;
}

} // namespace

QChar glyph(Icon icon) {
    // Code points of the font's own list (its "codepoints" in the package's scss).
    switch (icon) {
    case Icon::open: return QChar(0xe89e);      // open_in_new
    case Icon::click: return QChar(0xe762);     // ads_click
    case Icon::keyboard: return QChar(0xe312);  // keyboard
    case Icon::pencil: return QChar(0xe3c9);    // edit
    case Icon::search: return QChar(0xe8b6);    // search
    case Icon::terminal: return QChar(0xeb8e);  // terminal
    case Icon::hourglass: return QChar(0xe88b); // hourglass_empty
    case Icon::check: return QChar(0xe5ca);     // check
    case Icon::cross: return QChar(0xe5cd);     // close
    case Icon::ear: return QChar(0xe023);       // hearing
    case Icon::settings: return QChar(0xe8b8);  // settings
    case Icon::wish: return QChar(0xe0f0);      // lightbulb
    case Icon::stop: return QChar(0xe047);      // stop
    case Icon::copy: return QChar(0xe14d);      // content_copy
    case Icon::waveform: return QChar(0xe1b8);  // graphic_eq
    }
    return QChar(0xe88f);
}

bool available() { return !family().isEmpty(); }

QFont font(double pixels) {
    QFont f(family());
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void paint(QPainter& painter, Icon icon, const QRectF& box, double pixels, const QColor& colour, Weight weight) {
    if (!available())
        return;
    const QFont f = font(pixels);
    QPainterPath path;
    path.addText(0, 0, f, QString(glyph(icon)));
    const QRectF shape = path.boundingRect();
    if (shape.isEmpty())
        return;
    // The glyph's drawn shape, not its advance, is centred: the icons sit on an em square, but
    // rounding of the pixel size would otherwise shift them by a pixel.
    path.translate(box.center() - shape.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    const double outline = weight == Weight::heavy ? 0.9 : weight == Weight::bold ? 0.6 : weight == Weight::semibold ? 0.35 : 0;
    if (outline > 0) {
        painter.setPen(QPen(colour, outline * pixels / 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

QImage image(Icon icon, int side, const QColor& colour, double ratio) {
    QImage out(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paint(painter, icon, QRectF(0, 0, side, side), side, colour);
    return out;
}

} // namespace tuvela::Icons
