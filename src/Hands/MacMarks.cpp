/*
 * Keeps the list of marks and the overlay that shows them in step. mark, draw and note each build
 * a Drawing and pass it to add, which numbers it, stores it and sends it to the overlay; erase and
 * eraseOld take marks out and have the overlay clear them. The list is touched only under
 * drawnLock_, which is released before toOverlay is called.
 */
#include "Hands/Mac.h"
#include "Hands/MacShared.h"

#include "MacKit/NoteText.h"

#include <algorithm>

namespace tuvela {

// Walks a copy, so the lock is free during clock reads and overlay calls. Only marks strictly
// older than age in seconds go: with 5, one aged exactly 5.0 stays.
void Mac::eraseOld(double age) {
    QList<Drawing> copy;
    {
        std::lock_guard guard(drawnLock_);
        copy = drawn_;
    }
    for (const Drawing& drawing : copy) {
        if (seconds(clock_->now() - drawing.at) > age) {
            {
                std::lock_guard guard(drawnLock_);
                // Matched by id, since positions may have shifted after the copy was taken.
                drawn_.removeIf([&](const Drawing& d) { return d.id == drawing.id; });
            }
            const int id = drawing.id;
            toOverlay([clear = clearMarks, id] { clear(id); });
        }
    }
}

// Without an id every mark goes. The overlay is told even when no stored mark matched.
void Mac::erase(std::optional<int> id) {
    {
        std::lock_guard guard(drawnLock_);
        if (id)
            drawn_.removeIf([&](const Drawing& d) { return d.id == *id; });
        else
            drawn_.clear();
    }
    toOverlay([clear = clearMarks, id] { clear(id); });
}

bool Mac::hasMarks() {
    std::lock_guard guard(drawnLock_);
    return !drawn_.isEmpty();
}

void Mac::ownerClicked() {
    {
        std::lock_guard guard(placeLock_);
        placeNow_.reset();
    }
    eraseOld(timing_.oldOnOwnerClick);
}

std::optional<Mac::Place> Mac::place() {
    std::lock_guard guard(placeLock_);
    return placeNow_;
}

QList<Drawing> Mac::drawn() {
    std::lock_guard guard(drawnLock_);
    return drawn_;
}

int Mac::add(Drawing drawing) {
    {
        std::lock_guard guard(drawnLock_);
        // The id must be set before the lambda below copies the drawing, because clearing later
        // names the mark by it.
        drawing.id = ++lastMark_;
        drawn_.append(drawing);
    }
    toOverlay([show = showMark, drawing] { show(drawing); });
    return drawing.id;
}

QString Mac::mark(Mark kind, std::optional<QRectF> place, const QString& caption) {
    if (!place)
        return answers::noSuchElement;
    Drawing drawing;
    drawing.kind = text(kind);
    drawing.place = *place;
    drawing.text = caption;
    drawing.colour = colour_;
    drawing.thickness = thickness_;
    drawing.font = 18;
    drawing.ground = Drawing::Ground::card;
    drawing.at = clock_->now();
    return QStringLiteral("ok, shown as mark ") + QString::number(add(drawing));
}

QString Mac::draw(const QList<double>& values, const QString& caption) {
    if (!shot_)
        return QStringLiteral("failed: no screenshot");
    QList<QPointF> points;
    // Values are x, y pairs in screenshot coordinates. An unpaired last value is dropped: five
    // values give two points.
    for (qsizetype i = 0; i + 1 < values.size(); i += 2)
        points.append(shot_->toScreen(values[i], values[i + 1]));
    if (points.isEmpty())
        return answers::noSuchElement;
    // Grows from an empty rectangle at the first point to the bounding box: (10, 40) and (30, 20)
    // give left 10, top 20, right 30, bottom 40.
    QRectF place(points.first(), QSizeF(0, 0));
    for (const QPointF& p : points) {
        place.setLeft(std::min(place.left(), p.x()));
        place.setTop(std::min(place.top(), p.y()));
        place.setRight(std::max(place.right(), p.x()));
        place.setBottom(std::max(place.bottom(), p.y()));
    }
    Drawing drawing;
    drawing.kind = QStringLiteral("draw");
    drawing.place = place;
    drawing.points = points;
    drawing.text = caption;
    drawing.colour = colour_;
    drawing.thickness = thickness_;
    drawing.font = 18;
    drawing.ground = Drawing::Ground::card;
    drawing.at = clock_->now();
    return QStringLiteral("ok, shown as mark ") + QString::number(add(drawing));
}

QString Mac::note(const QString& text, std::optional<std::int64_t> size) {
    // A requested size is held to 12 through 64, so 100 becomes 64; none gives 18.
    const double font = size ? double(std::clamp<std::int64_t>(*size, 12, 64)) : 18.0;
    const QSizeF card = noteSize(text, font);
    const QList<Drawing> now = drawn();
    QList<QRectF> avoid;
    for (const Drawing& d : now)
        avoid.append(d.place);
    std::optional<QRectF> near;
    // add appends, so the last entry is the newest mark.
    if (!now.isEmpty())
        near = now.last().place;
    Drawing drawing;
    drawing.kind = QStringLiteral("note");
    drawing.text = text;
    drawing.colour = colour_;
    drawing.thickness = thickness_;
    drawing.font = font;
    drawing.at = clock_->now();
    if (shot_) {
        drawing.place = shot_->quietPlace(card, avoid, near);
        Calm::Tone tone = shot_->tone(drawing.place);
        // Busyness is tested first: a background above 5 gets a card however light it is.
        drawing.ground = tone.busy > 5      ? Drawing::Ground::card
                         : tone.light > 0.55 ? Drawing::Ground::light
                                             : Drawing::Ground::dark;
    } else {
        drawing.place = QRectF(QPointF(80, 80), card);
        drawing.ground = Drawing::Ground::card;
    }
    return QStringLiteral("ok, shown as mark ") + QString::number(add(drawing));
}

} // namespace tuvela
