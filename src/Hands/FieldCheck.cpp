/*
 * Compares text by its words rather than its spacing or letter encoding, and tests whether
 * rectangles touch; both sides of a text comparison go through the same flattening first.
 */
#include "Hands/FieldCheck.h"

#include <QTextBoundaryFinder>

namespace tuvela {

QString flatText(const QString& text) {
    QString flat;
    flat.reserve(text.size());
    bool gap = false;
    for (QChar c : text.normalized(QString::NormalizationForm_C)) {
        // QChar::isSpace covers the Unicode separators and the controls that break lines.
        if (c.isSpace()) {
            // A gap is only remembered here and written before the next visible character, so " a
            // \n b " gives "a b".
            gap = !flat.isEmpty();
            continue;
        }
        if (gap)
            flat += u' ';
        gap = false;
        flat += c;
    }
    return flat;
}

bool holdsText(const QString& value, const QString& text) {
    const QString wanted = flatText(text);
    const QString have = flatText(value);
    // Empty or all-blank text counts as held by any value.
    if (wanted.isEmpty())
        return true;
    QTextBoundaryFinder bounds(QTextBoundaryFinder::Grapheme, have);
    // Moving on by one character also tries overlapping matches after one that cut a character.
    for (qsizetype at = have.indexOf(wanted); at >= 0; at = have.indexOf(wanted, at + 1)) {
        bounds.setPosition(int(at));
        const bool starts = bounds.isAtBoundary();
        bounds.setPosition(int(at + wanted.size()));
        if (starts && bounds.isAtBoundary())
            return true;
    }
    return false;
}

bool meets(const QRectF& a, const QRectF& b) {
    const QRectF p = a.normalized(), q = b.normalized();
    return p.left() <= q.right() && q.left() <= p.right() && p.top() <= q.bottom() && q.top() <= p.bottom();
}

} // namespace tuvela
