/*
 * Builds the text of one observation from an ObservationScene: entries are gathered in a fixed
 * order and joined with line feeds at the end. Element numbers are list positions counted from
 * one, and the pointer entry refers back to them. Frames and the pointer are held in screen points
 * and become picture pixels through the shot, so without a shot the text carries no coordinates
 * and no pointer entry.
 */
#include "Hands/ObservationText.h"

#include "Kernel/Text.h"

#include <algorithm>
#include <cmath>

namespace tuvela {

namespace {

// A rectangle holds the points on its left and top edges, not those on its right and bottom ones.
bool holds(const QRectF& rect, QPointF p) {
    // With two frames side by side, 0 to 100 and 100 to 200, x = 100 belongs to the second alone.
    // A frame with no width or no height holds nothing.
    return p.x() >= rect.left() && p.x() < rect.left() + rect.width() && p.y() >= rect.top() &&
           p.y() < rect.top() + rect.height();
}

} // namespace

QString shown(const QString& text, int limit) {
    // Escaping comes before the count, so an escaped line feed uses up more than one character of
    // the limit. The ellipsis is added on top of the limit.
    QString out = oneLine(text, u"\\n");
    out.replace(u'"', u'\'');
    if (characterCount(out) > limit)
        return firstCharacters(out, limit) + QChar(0x2026);
    return out;
}

QString whole(double value) {
    // Casting a NaN, an infinity or a number too large for long long is undefined, hence this test
    // and the clamp below. -3.7 gives -3, and 2e20 gives 1000000000000000.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::clamp(std::trunc(value), -1e15, 1e15)));
}

QString observationText(const ObservationScene& scene) {
    QStringList entries;
    const QString& name = scene.front;
    entries << QStringLiteral("[front] ") + (name.isEmpty() ? QStringLiteral("?") : oneLine(name)) +
                   QStringLiteral(", window \"") + oneLine(scene.title) + u'"';
    if (scene.unchanged)
        entries << QStringLiteral("[note] the screen did not change after your last commands");
    if (!scene.shot)
        entries << QStringLiteral("[note] no screenshot; use the element list");
    entries << (scene.elements.isEmpty()
                    ? QStringLiteral("[elements] none: this app does not describe itself, use points on the screenshot")
                    : QStringLiteral("[elements]"));
    if (!scene.ways.isEmpty()) {
        QString entry = QStringLiteral("[known ways] ") + oneLine(name);
        for (const QString& way : scene.ways)
            entry += QStringLiteral("\n- ") + oneLine(way);
        entries << entry;
    }
    // At most one of these two notes appears, the hidden page first. With an empty list the second
    // is left out, since the [elements] entry already points to the screenshot.
    if (scene.hidesPage)
        entries << QStringLiteral("[note] the page in this window is not in the list: click points of the "
                                  "screenshot; click a field before you type into it");
    else if (scene.undescribed && !scene.elements.isEmpty()) {
        // Stays empty without a shot, and the sentence still reads correctly: "the area of this
        // window".
        QString where;
        if (scene.shot) {
            const QRectF px = scene.shot->toPixels(*scene.undescribed);
            where = u' ' + whole(px.x()) + u' ' + whole(px.y()) + u' ' + whole(px.width()) + u' ' + whole(px.height());
        }
        entries << QStringLiteral("[note] the area") + where +
                       QStringLiteral(" of this window is not described in the list: use points of the screenshot there");
    }
    for (qsizetype i = 0; i < scene.elements.size(); ++i) {
        const Element& e = scene.elements[i];
        QString line = QString::number(i + 1) + u' ' + oneLine(e.kind) + QStringLiteral(" \"") + shown(e.label, 100) + u'"';
        if (!e.value.isEmpty())
            line += QStringLiteral(" value=\"") + shown(e.value, 300) + u'"';
        if (scene.shot) {
            QRectF px = scene.shot->toPixels(e.frame);
            line += u' ' + whole(px.x()) + u' ' + whole(px.y()) + u' ' + whole(px.width()) + u' ' + whole(px.height());
        }
        if (e.focused)
            line += QStringLiteral(" focused");
        if (e.toggle != Toggle::none)
            line += e.toggle == Toggle::on ? QStringLiteral(" on") : QStringLiteral(" off");
        if (!e.enabled)
            line += QStringLiteral(" disabled");
        entries << line;
    }
    if (scene.shot && scene.pointer && holds(scene.shot->display, *scene.pointer)) {
        // A rectangle of no size lets the pointer go through the same conversion as the frames.
        QRectF px = scene.shot->toPixels(QRectF(*scene.pointer, QSizeF(0, 0)));
        QString line = QStringLiteral("[pointer] ") + whole(px.x()) + u' ' + whole(px.y());
        std::optional<qsizetype> over;
        double area = 0;
        for (qsizetype i = 0; i < scene.elements.size(); ++i) {
            const QRectF& f = scene.elements[i].frame;
            if (!holds(f, *scene.pointer))
                continue;
            double a = f.width() * f.height();
            // The smallest frame under the pointer wins: a button of 80 by 20 (1600) beats the 800
            // by 600 pane (480000) around it. On equal areas the earlier element stays.
            if (!over || a < area) {
                over = i;
                area = a;
            }
        }
        if (over) {
            const Element& e = scene.elements[*over];
            line += QStringLiteral(", over ") + QString::number(*over + 1) + u' ' + e.kind + QStringLiteral(" \"") +
                    shown(e.label, 60) + u'"';
        }
        entries << line;
    }
    if (scene.selected && !scene.selected->isEmpty())
        entries << QStringLiteral("[selected] \"") + shown(*scene.selected, 1500) + u'"';
    const QList<Drawing>& marks = scene.marks;
    if (!marks.isEmpty()) {
        QStringList items;
        for (const Drawing& d : marks)
            items << QString::number(d.id) + u' ' + d.kind + QStringLiteral(" \"") + shown(d.text, 40) + u'"';
        entries << QStringLiteral("[your marks] ") + items.join(QStringLiteral("; "));
    }
    // Added even when the list of programs is empty, so this is always the last entry.
    entries << QStringLiteral("[running] ") + oneLine(scene.running.join(QStringLiteral(", ")));

    return entries.join(u'\n');
}

} // namespace tuvela
