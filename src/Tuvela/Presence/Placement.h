#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tuvela {

// Where the floating panels go. Every function here works in desk points: x to the right and
// y UP from the bottom of the main screen, the way the panels' rules are written ("bottom edge
// + 20", "maxY - height - 6"). Qt counts y down from the top; `Flip` is the one place that turns
// one into the other.

// Turns rectangles between Qt's screen coordinates (y down) and desk points (y up). `top` is the
// Qt y of the main screen's bottom edge, which is desk y 0. The turn is its own inverse.
struct Flip {
    double top = 0;

    QRectF toDesk(const QRectF& qt) const;
    QRectF toQt(const QRectF& desk) const;
    QPointF originToQt(QPointF deskOrigin, QSizeF size) const;
};

// One screen in desk points: its whole frame and the part that panels and docks leave free.
struct DeskScreen {
    QRectF frame;
    QRectF visible;
    bool operator==(const DeskScreen&) const = default;
};

// The screens in the platform's order; `main` is the main screen, when there is one.
struct Desk {
    QList<DeskScreen> screens;
    std::optional<DeskScreen> main;

    // The application's screens now, with the flip that goes with them.
    static Desk current();
    static Flip flip();
};

namespace Placement {

inline constexpr double faceSide = 60;

// The face's first place: 20 points in from the bottom-right corner of the main screen's visible
// frame; (0, 0) without a main screen.
QPointF firstPlace(const std::optional<DeskScreen>& main);

// Keeps the face on a screen: pulled back just far enough to be whole inside the first screen whose
// full frame holds its centre; on no screen, to the main visible frame's bottom-right corner
// (right - 80, bottom + 20); without a main screen it stays.
QPointF settle(const QRectF& face, const Desk& desk);

// The screen a window is on: the one its frame overlaps most, none when it overlaps none.
std::optional<DeskScreen> screenOf(const QRectF& window, const Desk& desk);
// What the bubble and the petals stay within: the visible frame of the face's screen, else of
// the main screen, else the face's own frame.
QRectF bounds(const QRectF& face, const Desk& desk);

// The bubble's distance from the face: 6 points, or, while the petals are out, 6 points past
// their discs (52 points from the face's centre, 17 wide at their largest), so that neither
// hides the other.
inline constexpr double bubbleGap = 6;
inline constexpr double bubbleGapBesidePetals = 52 + 17 - faceSide / 2 + bubbleGap;

// The bubble beside the face, on the side that faces the middle of the bounds, `gap` points away,
// centred on the face and kept 6 points inside the bounds vertically (bottom first).
QRectF bubbleFrame(const QRectF& face, QSizeF size, const QRectF& bounds, double gap = bubbleGap);

// The direction the petals fan out in: each -1 or +1.
struct Side {
    int x = -1;
    int y = -1;
    bool operator==(const Side&) const = default;
};
// Left (-1) unless the face's centre is within 90 points of the bounds' left edge; up (-1)
// unless it is within 90 points of the top.
Side petalsSide(const QRectF& face, const QRectF& bounds);
// The petals' 176 x 176 panel, centred on the face.
inline constexpr double petalsSideLength = 176;
QPointF petalsOrigin(const QRectF& face);
// The centre of petal `index` (0 ... 3) from the face's centre when out, in view points (x right,
// y down): 52 points away at 74 + 40.5 x index degrees.
QPointF petalOffset(int index, Side side);

} // namespace Placement

} // namespace tuvela
