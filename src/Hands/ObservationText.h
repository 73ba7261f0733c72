#pragma once

#include "MacKit/Drawing.h"
#include "MacKit/Element.h"
#include "MacKit/Shot.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tuvela {

// What one look at the desktop found, as the observation tells the model.
struct ObservationScene {
    QString front;          // the front program's name; empty when none is known
    QString title;          // its window's title
    bool unchanged = false; // the screen did not change after the last commands
    std::optional<Shot> shot;
    QList<Element> elements;
    QStringList ways;       // the known ways of the front program, when they are to be told
    bool hidesPage = false; // the window's page is not in the element list
    // A large part of the window with nothing listed in it, in screen points.
    std::optional<QRectF> undescribed;
    std::optional<QPointF> pointer;
    std::optional<QString> selected;
    QList<Drawing> marks;
    QStringList running;
};

// The state text's escaping: line feeds as backslash n, double quotes as apostrophes, then cut
// to `limit` characters with an ellipsis.
QString shown(const QString& text, int limit);
// A pixel value as a whole number toward zero; 0 for a value that is not finite.
QString whole(double value);

// The observation's text, one entry a line: front, notes, elements, pointer, selection, marks and
// the running programs.
QString observationText(const ObservationScene& scene);

} // namespace tuvela
