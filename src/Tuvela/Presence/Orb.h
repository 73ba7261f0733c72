#pragma once

#include "Assistant/Conductor.h"
#include "Tuvela/Presence/Icons.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <optional>

namespace tuvela {

// The assistant's state as the face shows it: a pure drawing of five values, so that every look
// can be drawn without anything running behind it.
struct Orb {
    using Phase = Conductor::Phase;
    using Doing = Conductor::Doing;
    using Ending = Conductor::Ending;

    Phase phase = Phase::off;
    float level = 0; // the quantised microphone level, 0 ... 1
    std::optional<Doing> doing;
    std::optional<Ending> ending;
    QColor gold;

    // What hangs over the orb's lower edge.
    struct Badge {
        enum class Kind { none, dots, symbol };
        Kind kind = Kind::none;
        Icon icon = Icon::check;
        QColor colour;
        Icons::Weight weight = Icons::Weight::bold;
        bool operator==(const Badge&) const = default;
    };
    Badge badge() const;

    // Something turns by itself (the arc, the dots): the face then redraws on a timeline.
    bool moves() const;
    // The ring's width as the level asks for it: 2 + 3 x level while listening or hearing, 3 for
    // the faint ring, 0 without one.
    double ringWidth() const;
    QColor ringColour() const;

    // Draws the orb in its 48 x 48 box. `seconds` is the timeline's time (the arc and the dots),
    // `width` the ring's width as it is animated now, `picture` the face picture or none. `opaque`
    // draws faint colours mixed with the dark instead of translucent, for a screen that shows no
    // translucency.
    void paint(QPainter& painter, const QRectF& box, double seconds, double width, const QImage* picture,
               bool opaque = false) const;

    // The arc's rotation in degrees, -180 ... 180: one turn per 0.8 s when quick, else 1.6 s.
    static double arcAngle(double seconds, bool quick);
    // The opacity of dot `n` (0 ... 2).
    static double dotOpacity(double seconds, int n);
    // The 28 x 19 plate of the badge for an orb box, hanging 5 points below its lower edge.
    static QRectF plate(const QRectF& box);
    // The face picture greyed as it shows while off (saturation 0.15), cached per picture.
    static QImage greyed(const QImage& picture);
};

// The platform colours the presence draws with beside gold and dark.
namespace Palette {
QColor red();
QColor green();
} // namespace Palette

} // namespace tuvela
