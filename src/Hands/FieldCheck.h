#pragma once

#include <QRectF>
#include <QString>

namespace tuvela {

// White space of any kind (no-break and thin spaces, line and paragraph separators too) as
// single spaces, ends trimmed, in composed form: a field that wraps, indents or stores its
// letters decomposed still holds the same text.
QString flatText(const QString& text);

// Whether a field's value holds the typed text, compared as `flatText`, and only as whole
// characters: "e" is not in "é", nor a flag in half of another.
bool holdsText(const QString& value, const QString& text);

// Whether two frames meet: overlap or touch along an edge or at a corner.
bool meets(const QRectF& a, const QRectF& b);

} // namespace tuvela
