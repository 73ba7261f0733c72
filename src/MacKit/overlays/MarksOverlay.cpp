/*
 * Draws marks, labels and notes over the screens and animates their coming and going. MarksOverlay
 * picks the monitor for a drawing and keeps one MarksView for each; add turns the drawing into a
 * group of inks, highlights and boxes stamped with their start times. render derives what to show
 * from the current time and those stamps, so no state is advanced from frame to frame. Removed
 * groups move to leaving_, where they play their erasure until step drops them. The waits for
 * expiry and closing run as coroutines that hold only a weak link to the overlay.
 */
#include "MacKit/overlays/MarksOverlay.h"

#include "Kernel/Easing.h"

#include "MacKit/Brand.h"
#include "MacKit/overlays/OwnWindows.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tuvela {

namespace {

using Easing::easeInOut;

// Begin 2, duration 0.5 and now 2.25 give 0.5. A duration of zero or less jumps from 0 to 1 at
// begin, which also avoids the division.
double progress(double now, double begin, double duration) {
    if (duration <= 0)
        return now >= begin ? 1 : 0;
    return std::clamp((now - begin) / duration, 0.0, 1.0);
}

// The part of the polyline between two fractions of its length.
QPainterPath part(const QList<QPointF>& points, const std::vector<double>& lengths, double from, double to) {
    QPainterPath path;
    if (points.size() < 2 || to <= from)
        return path;
    // lengths holds the running length at each point, one entry for each. With lengths 0, 30, 100
    // and fractions 0.25 to 0.75, the path starts at 25, passes the corner at 30 and ends at 75.
    const double total = lengths.back();
    const double a = from * total, b = to * total;
    auto pointAt = [&](double s) {
        auto it = std::lower_bound(lengths.begin(), lengths.end(), s);
        // Kept at 1 or more so that i - 1 exists: for s = 0 the search gives the very first entry.
        const std::size_t i = std::clamp<std::size_t>(std::size_t(it - lengths.begin()), 1, lengths.size() - 1);
        const double span = lengths[i] - lengths[i - 1];
        // Two equal points in a row have no span, so the earlier one is used instead of dividing
        // by zero.
        const double f = span > 0 ? (s - lengths[i - 1]) / span : 0;
        return points[qsizetype(i - 1)] + (points[qsizetype(i)] - points[qsizetype(i - 1)]) * f;
    };
    path.moveTo(pointAt(a));
    // Strictly between the ends, so a corner that coincides with an end is not added twice.
    for (qsizetype i = 1; i < points.size(); ++i)
        if (lengths[std::size_t(i)] > a && lengths[std::size_t(i)] < b)
            path.lineTo(points[i]);
    path.lineTo(pointAt(b));
    return path;
}

} // namespace

// The primary screen goes first and is skipped in the loop, so it is listed once.
QList<Monitor> screenMonitors() {
    QList<Monitor> displays;
    const QScreen* main = QGuiApplication::primaryScreen();
    if (main)
        displays.append({main->name(), main->geometry()});
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != main)
            displays.append({screen->name(), screen->geometry()});
    return displays;
}

// A thickness of 12 gives 2, 1 is held at 0.4 and 30 at 4. Without a usable value the scale is
// that of a thickness of 4.4.
double widthScale(std::optional<double> thickness) {
    if (!thickness || !std::isfinite(*thickness))
        return 0.7333333333333334;
    return std::clamp(*thickness / 6, 0.4, 4.0);
}

// The filled shape of a stroke: its outline with a small disc on both ends. The winding rule keeps
// overlaps of the pieces solid, where the odd-even rule could leave holes.
QPainterPath ribbon(const Stroke& stroke, const Random& random) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QList<QPointF> polygon = outline(stroke, random);
    if (!polygon.isEmpty()) {
        path.addPolygon(QPolygonF(polygon));
        path.closeSubpath();
    }
    if (!stroke.points.isEmpty()) {
        const double radius = 0.2 * stroke.width;
        path.addEllipse(stroke.points.first(), radius, radius);
        path.addEllipse(stroke.points.last(), radius, radius);
    }
    return path;
}

QFont labelFont() {
    QFont font;
    // 16 screen points (pixels), not typographic points.
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Returns the first candidate that lies wholly in the allowed area and meets no taken rectangle.
// The order of the spots is the order of preference: those on the wanted side, then the four
// around the mark, starting below or above as asked.
QRectF labelSpot(QSizeF box, const QRectF& r, int side, bool below, QSizeF view, const QList<QRectF>& taken) {
    const double w = box.width(), h = box.height();
    // Centred on the mark but 8 away from the view's edges: in a view 1000 wide, a box of 200 over
    // a mark centred at 950 starts at 792, not 850.
    const double xc = std::min(view.width() - w - 8, std::max(r.center().x() - w / 2, 8.0));
    const QPointF above(xc, r.top() - h - 8), under(xc, r.bottom() + 8);
    const QPointF right(r.right() + 10, r.center().y() - h / 2), left(r.left() - w - 10, r.center().y() - h / 2);
    QList<QPointF> spots;
    if (side != 0) {
        const double x = side > 0 ? right.x() : left.x();
        // A box 30 high tries the offsets 0, 36, -36, 72 and -72, moving away from the middle by
        // turns.
        const double l = r.center().y() - h / 2, step = h + 6;
        spots = {{x, l}, {x, l + step}, {x, l - step}, {x, l + 2 * step}, {x, l - 2 * step}};
    }
    if (below)
        spots += {under, right, left, above};
    else
        spots += {above, under, right, left};
    const QRectF allowed = QRectF(QPointF(0, 0), view).adjusted(4, 30, -4, -30);
    for (const QPointF& spot : spots) {
        const QRectF candidate(spot, box);
        if (!allowed.contains(candidate))
            continue;
        if (std::none_of(taken.begin(), taken.end(), [&](const QRectF& t) { return candidate.intersects(t); }))
            return candidate;
    }
    // Nothing was free: the box goes above the mark, pushed into the view, even if it covers
    // something taken.
    return {QPointF(xc, std::min(view.height() - h - 34, std::max(r.top() - h - 8, 34.0))), box};
}

// ---- MarksView

MarksView::MarksView(std::shared_ptr<Clock> clock, MarksTimings timings, Random random)
    : OverlayView(std::move(clock), timings.frame, QStringLiteral("marks")), timings_(timings),
      random_(std::move(random)), ink_(Brand::gold()) {}

// A drawing with an id already shown replaces that group at once, without erasing it. The shift
// takes screen coordinates to the view's own. group_, ink_ and scale_ must be set before the
// helpers below run, since they read them instead of taking arguments.
void MarksView::add(const Drawing& drawing, QPointF shift) {
    const QRectF o = drawing.place.translated(shift);
    Group& group = groups_[drawing.id];
    group = Group{};
    group_ = &group;
    ink_ = Brand::colour(drawing.colour);
    scale_ = widthScale(drawing.thickness);
    const QString& kind = drawing.kind;
    const QRectF view = rect();

    if (kind == u"note") {
        note(drawing.text, o, drawing);
        animate();
        return;
    }
    QList<QRectF> places;
    QRectF labelNear;
    const QRectF grown = o.adjusted(-8, -8, 8, 8);
    if (kind == u"draw") {
        QList<QPointF> points;
        for (const QPointF& p : drawing.points)
            points.append(p + shift);
        draw({Stroke::free(points, 7)});
        places = {o};
        labelNear = o;
    } else if (kind == u"circle") {
        // A target of 100 by 50 gets dx 27 and dy 22, so a ring of 154 by 94.
        const double dx = o.width() * 0.14 + 13, dy = o.height() * 0.24 + 10;
        const QRectF c = o.adjusted(-dx, -dy, dx, dy);
        draw({Stroke::circle(c, random_)});
        places = {c};
        labelNear = c;
    } else if (kind == u"underline") {
        draw({Stroke::underline(o, random_)});
        places = {grown};
        labelNear = grown;
    } else if (kind == u"highlight") {
        highlight(o);
        places = {grown};
        labelNear = grown;
    } else if (kind == u"bracket") {
        // The bracket stands on the side with more room; -1 is left, and a tie goes right.
        const int side = view.width() - o.right() < o.left() ? -1 : 1;
        draw(Stroke::bracket(o, side));
        if (!drawing.text.isEmpty())
            label(drawing.text, QRectF(QPointF(side < 0 ? o.left() - 40 : o.right() + 40, o.center().y()), QSizeF()),
                  side, false);
        // Added only after the label was placed, so the target does not block its own label but
        // does block later ones.
        group.places.append(o);
        animate();
        return;
    } else if (kind == u"arrow") {
        // The arrow comes from the direction of the view's centre, where there is room for its
        // tail. In a view of 1920 by 1080, a target of 200 by 40 at (100, 100) gets its tip at
        // (308, 120) and its tail at (458, 215).
        const double sx = o.center().x() <= view.center().x() ? 1 : -1;
        const double sy = o.center().y() <= view.center().y() ? 1 : -1;
        const QPointF tip(sx > 0 ? o.right() + 8 : o.left() - 8, o.center().y());
        const QPointF tail(tip.x() + 150 * sx, tip.y() + 95 * sy);
        const QPointF c2(tip.x() + 70 * sx, tip.y() - 6 * sy);
        const QPointF c1(tail.x() - 12 * sx, tail.y() - 60 * sy);
        QList<Stroke> strokes = {Stroke::curve(tail, c1, c2, tip, 6)};
        // The direction in which the curve arrives, from its last control point to the tip. The
        // two barbs run back from the tip by 25, at about 32 and 29 degrees to either side, each
        // bent slightly by a control point set 3 off its middle.
        const double heading = std::atan2(tip.y() - c2.y(), tip.x() - c2.x());
        for (double angle : {heading + 0.55, heading - 0.5}) {
            const QPointF end = tip - QPointF(std::cos(angle), std::sin(angle)) * 25;
            const QPointF control = (end + tip) / 2 + QPointF(3 * std::sin(heading), -3 * std::cos(heading));
            strokes.append(Stroke::curve(end, control, control, tip, 6));
        }
        draw(strokes);
        if (!drawing.text.isEmpty())
            label(drawing.text, QRectF(tail, QSizeF()), 0, sy > 0);
        group.places.append(o);
        animate();
        return;
    } else {
        draw({Stroke::frame(grown, random_)});
        // Only a band of 12 along each edge is taken, so labels may stand inside a large frame.
        places = {QRectF(grown.left(), grown.top(), grown.width(), 12),
                  QRectF(grown.left(), grown.bottom() - 12, grown.width(), 12),
                  QRectF(grown.left(), grown.top(), 12, grown.height()),
                  QRectF(grown.right() - 12, grown.top(), 12, grown.height())};
        labelNear = grown;
    }
    // Recorded before the label is placed, so that it keeps off its own mark.
    group.places.append(places);
    if (!drawing.text.isEmpty())
        label(drawing.text, labelNear, 0, false);
    animate();
}

// The strokes follow one another: each begins when the one before it is complete. In an arrow the
// shaft is drawn first and the barbs after it.
void MarksView::draw(const QList<Stroke>& strokes) {
    double delay = 0;
    const double start = now();
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const Stroke& stroke = strokes[i];
        Ink ink;
        // The ribbon is built once here; render changes only how much of it shows.
        ink.fill = ribbon(Stroke{stroke.points, stroke.width * scale_}, random_);
        ink.points = stroke.points;
        ink.lengths.reserve(std::size_t(stroke.points.size()));
        double total = 0;
        for (qsizetype p = 0; p < stroke.points.size(); ++p) {
            if (p > 0) {
                const QPointF d = stroke.points[p] - stroke.points[p - 1];
                total += std::hypot(d.x(), d.y());
            }
            // Points (0,0), (3,4) and (3,10) give 0, 5 and 11, the form part needs.
            ink.lengths.push_back(total);
        }
        // The reveal is a pen run along the middle line, made wider than the stroke to leave room
        // for the ribbon's edges.
        ink.maskWidth = 3 * stroke.width * scale_;
        ink.colour = ink_;
        ink.duration = stroke.points.size() > 60 ? timings_.longReveal
                       : i == 0                   ? timings_.firstReveal
                                                  : timings_.laterReveal;
        ink.begin = start + delay;
        delay += ink.duration;
        group_->inks.push_back(std::move(ink));
    }
}

void MarksView::highlight(const QRectF& r) {
    const QRectF grown = r.adjusted(-6, -3, 6, 3);
    Highlight stripe{grown, std::min(grown.height() / 2, 8.0), now(), std::nullopt, {}, {}};
    // canvas sets under only where there is no compositing. The picture is taken now, before the
    // stripe shows, and reaches 16 beyond it to cover the glow of 14.
    if (under) {
        stripe.belowRect = grown.adjusted(-16, -16, 16, 16).toAlignedRect();
        stripe.below = under(stripe.belowRect.toRect());
    }
    group_->highlights.push_back(std::move(stripe));
}

void MarksView::label(const QString& text, const QRectF& near, int side, bool below) {
    const QFontMetricsF metrics(labelFont());
    // The text wraps within 340 by 400, and the box adds 12 at the sides and 7 above and below it.
    const QRectF fit = metrics.boundingRect(QRectF(0, 0, 340, 400), Qt::TextWordWrap, text);
    const double tw = std::ceil(std::min(fit.width(), 340.0)), th = std::ceil(std::min(fit.height(), 400.0));
    QList<QRectF> taken;
    // Groups being erased have already left groups_, so their places are free again.
    for (const auto& [id, group] : groups_)
        taken.append(group.places);
    const QRectF box = labelSpot({tw + 24, th + 14}, near, side, below, size(), taken);
    group_->views.push_back({box, text, QRectF(box.topLeft() + QPointF(12, 7), QSizeF(tw, th)), nullptr, {}});
    group_->places.append(box);
}

void MarksView::note(const QString& text, const QRectF& r, const Drawing& drawing) {
    // On a note gold gives way to black on a light ground and white on the others; other colours
    // stay as they are. The glow has the tone of the ground, white on light and black on dark, to
    // set the letters off. A card needs none, as it brings its own ground.
    const QColor base = drawing.ground == Drawing::Ground::light ? QColor(Qt::black) : QColor(Qt::white);
    const QColor colour = drawing.colour == u"gold" ? base : ink_;
    NoteText styled = noteText(text, drawing.font, colour);
    if (drawing.ground == Drawing::Ground::light)
        styled.glow = QColor(Qt::white);
    else if (drawing.ground == Drawing::Ground::dark)
        styled.glow = QColor(Qt::black);
    auto writing = std::make_shared<Writing>(styled, r, now(), timings_.writing);
    writing->setCard(drawing.ground == Drawing::Ground::card);
    group_->views.push_back({r, {}, {}, writing, {}});
    group_->places.append(r);
}

// Only stamps the times; render plays the erasure from them. timings_.removal has to cover the
// erase, fade and wipe times, because step drops the group at removeAt whatever is still showing.
void MarksView::erase(Group& group, double at) {
    for (Ink& ink : group.inks)
        ink.erasing = at;
    for (Highlight& highlight : group.highlights)
        highlight.erasing = at;
    for (Box& box : group.views)
        box.wiping = at;
    group.removeAt = at + timings_.removal;
}

void MarksView::remove(int id) {
    auto found = groups_.find(id);
    if (found == groups_.end())
        return;
    Group group = std::move(found->second);
    groups_.erase(found);
    // group_ may point at the entry just erased; the next add sets it anew.
    group_ = nullptr;
    erase(group, now());
    leaving_.push_back(std::move(group));
    animate();
}

void MarksView::removeAll() {
    // One time for all groups, so that they go together.
    const double at = now();
    for (auto& [id, group] : groups_) {
        erase(group, at);
        leaving_.push_back(std::move(group));
    }
    groups_.clear();
    group_ = nullptr;
    animate();
}

// True while a later frame would look different. Labels appear at once and so are not asked about,
// while a note knows for itself when its writing is finished. A leaving group counts until step
// has dropped it.
bool MarksView::animating() const {
    const double t = now();
    if (!leaving_.empty())
        return true;
    for (const auto& [id, group] : groups_) {
        for (const Ink& ink : group.inks)
            if (t < ink.begin + ink.duration)
                return true;
        for (const Highlight& highlight : group.highlights)
            if (t < highlight.begin + timings_.highlightIn)
                return true;
        for (const Box& box : group.views)
            if (box.note && !box.note->finished(t - box.note->began()))
                return true;
    }
    return false;
}

void MarksView::step(double t) {
    std::erase_if(leaving_, [&](const Group& group) { return t >= group.removeAt; });
}

void MarksView::render(QPainter& painter, double t) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    auto paintGroup = [&](const Group& group) {
        for (const Highlight& highlight : group.highlights) {
            double opacity = progress(t, highlight.begin, timings_.highlightIn);
            // Multiplied with the fade-in, so a stripe erased while still appearing goes on from
            // its present opacity without a jump.
            if (highlight.erasing)
                opacity *= 1 - progress(t, *highlight.erasing, timings_.fade);
            if (opacity <= 0)
                continue;
            painter.save();
            painter.setOpacity(opacity);
            painter.setPen(Qt::NoPen);
            if (!highlight.below.isNull()) {
                // The picture of what lies below, as the ground the stripe is drawn on.
                QPainterPath ground;
                ground.addRoundedRect(highlight.belowRect, highlight.radius + 14, highlight.radius + 14);
                painter.setClipPath(ground);
                painter.drawImage(highlight.belowRect, highlight.below);
            }
            // The gold glow, a soft halo of growing rounded rectangles.
            QColor glow = Brand::gold();
            glow.setAlphaF(0.05f);
            painter.setBrush(glow);
            // Seven shapes, grown by 14 down to 2, lie over one another, so the halo builds up
            // from 0.05 at its rim to about 0.3 next to the stripe.
            for (int grow = 14; grow > 0; grow -= 2)
                painter.drawRoundedRect(highlight.rect.adjusted(-grow, -grow, grow, grow), highlight.radius + grow,
                                        highlight.radius + grow);
            painter.setBrush(QColor::fromRgbF(1, 0.86f, 0.1f, 0.36f));
            painter.drawRoundedRect(highlight.rect, highlight.radius, highlight.radius);
            painter.restore();
        }
        for (const Ink& ink : group.inks) {
            // Both are fractions of the stroke's length. Drawing moves the end from 0 to 1;
            // erasing takes the whole stroke and moves the start, so the ink goes in the order it
            // came.
            double from = 0, to = easeInOut(progress(t, ink.begin, ink.duration));
            if (ink.erasing) {
                to = 1;
                from = progress(t, *ink.erasing, timings_.erase);
            }
            if (to <= from)
                continue;
            QPainterPathStroker pen;
            pen.setWidth(ink.maskWidth);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            const QPainterPath reveal = pen.createStroke(part(ink.points, ink.lengths, from, to));
            // The shown ink's shadow: Brand.dark at 0.9, blurred 2 points, under it.
            if (ink.shadowFor != std::pair{from, to}) {
                // Made anew only when the visible part changes. A finished ink stays at 0 and 1,
                // so its blurred shadow is reused in later frames.
                const Shadow shadow{Brand::dark(), 0.9, 2, QPointF(), bool(under)};
                ink.shadow = shadow.of(ink.fill, painter.transform(), &reveal);
                ink.shadowFor = {from, to};
            }
            if (ink.shadow)
                Shadow::draw(painter, *ink.shadow);
            painter.save();
            // The whole ribbon is filled each time and the clip alone decides how much is seen, so
            // its shape does not change while it grows.
            painter.setClipPath(reveal);
            painter.fillPath(ink.fill, ink.colour);
            painter.restore();
        }
        for (const Box& box : group.views) {
            painter.save();
            if (box.wiping) {
                const double p = progress(t, *box.wiping, timings_.wipe);
                // A wiped box stays hidden while its group waits for removeAt. The painter is
                // restored before moving on, to match the save above.
                if (p >= 1) {
                    painter.restore();
                    continue;
                }
                QRectF visible = box.frame;
                // The box vanishes from left to right: at 0.25, a box 200 wide still shows its
                // right 150.
                visible.setLeft(box.frame.left() + box.frame.width() * p);
                painter.setClipRect(visible.adjusted(0, -2, 2, 2));
            }
            if (box.note) {
                box.note->paint(painter, t);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Brand::dark());
                const double radius = std::min(box.frame.height() / 2, 17.0);
                painter.drawRoundedRect(box.frame, radius, radius);
                painter.setPen(Qt::white);
                // Must be the font label measured with, or the text would wrap differently from
                // its box.
                painter.setFont(labelFont());
                painter.drawText(box.textRect, Qt::TextWordWrap, box.text);
            }
            painter.restore();
        }
    };
    // Painted first, so that a new mark lies over one being erased.
    for (const Group& group : leaving_)
        paintGroup(group);
    for (const auto& [id, group] : groups_)
        paintGroup(group);
}

// ---- MarksOverlay

MarksOverlay::MarksOverlay(std::shared_ptr<Clock> clock, MarksTimings timings)
    : clock_(std::move(clock)), timings_(timings), self_(std::make_shared<MarksOverlay*>(this)) {}

// The waits are cancelled, and a coroutine that still resumes later finds self_ gone and returns
// without touching the overlay.
MarksOverlay::~MarksOverlay() {
    if (hideTask_)
        hideTask_->cancel();
    closing_.cancel();
}

MarksView* MarksOverlay::window(const QString& display) const {
    auto found = windows_.find(display);
    return found == windows_.end() ? nullptr : found->second.get();
}

std::optional<MarksOverlay::Canvas> MarksOverlay::canvas(const QRectF& place) {
    const QList<Monitor> all = displays();
    if (all.isEmpty())
        return std::nullopt;
    // The centre of the place chooses the monitor, so a mark across two screens belongs to one
    // view. The first monitor serves when the centre lies on none.
    const QPointF centre = place.center();
    Monitor display = all.first();
    for (const Monitor& d : all)
        if (QRectF(d.bounds).contains(centre)) {
            display = d;
            break;
        }
    // A view is made at the first mark on its monitor and used again until closeLater removes it.
    auto& window = windows_[display.id];
    if (!window) {
        window = std::make_unique<MarksView>(clock_, timings_, random);
        // X11 counts y downwards from the top of the screen, like our screen points.
        window->setGeometry(display.bounds);
        if (!OwnWindows::composited()) {
            // Copied into the function, which is called long after this one has returned. It turns
            // the view's coordinates back into screen coordinates for the grab.
            const QRect bounds = display.bounds;
            window->under = [bounds](const QRect& rect) {
                QScreen* screen = QGuiApplication::primaryScreen();
                const QRect global = rect.translated(bounds.topLeft());
                return screen ? screen->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage()
                              : QImage();
            };
        }
    }
    window->show();
    if (QGuiApplication::platformName() != u"offscreen")
        window->raise();
    return Canvas{window.get(), display.bounds};
}

void MarksOverlay::show(const Drawing& drawing) {
    const auto found = canvas(drawing.place);
    if (!found)
        return;
    // On a monitor that starts at x 1920, a place at 2000 becomes 80 in its view.
    found->view->add(drawing, -QPointF(found->bounds.topLeft()));
    // Each new mark starts the expiry afresh, so the time runs from the last one. The old wait is
    // cancelled and the new one gets its own Cancel, as a cancelled one cannot serve again.
    if (hideTask_)
        hideTask_->cancel();
    hideTask_ = Cancel();
    // A QCoro task starts at once and runs on when the returned object is dropped.
    expire(*hideTask_);
}

// An id is offered to each view, because the overlay does not record which one shows it; remove
// ignores ids it does not have.
void MarksOverlay::clear(std::optional<int> id) {
    for (auto& [display, view] : windows_) {
        if (id)
            view->remove(*id);
        else
            view->removeAll();
        closeLater(display, view.get(), closing_);
    }
    // After a single mark is cleared the expiry keeps running for the rest.
    if (!id && hideTask_) {
        hideTask_->cancel();
        hideTask_.reset();
    }
}

QCoro::Task<> MarksOverlay::expire(Cancel cancel) {
    // Copied before the wait: afterwards the overlay may be gone, so its members are reached only
    // through a successful lock.
    std::weak_ptr<MarksOverlay*> self = self_;
    auto clock = clock_;
    const Duration wait = timings_.expiry;
    // The call's arguments are built outside the await (a GCC 12 coroutine fault destroys
    // temporaries of an await expression twice).
    QCoro::Task<bool> sleeping = clock->sleep(wait, cancel);
    const bool slept = co_await std::move(sleeping);
    auto alive = self.lock();
    // cancel is looked at again because it may have been cancelled after the sleep ended but
    // before this resumed. The marks themselves are left to onExpire.
    if (!slept || !alive || cancel.cancelled())
        co_return;
    if ((*alive)->onExpire)
        (*alive)->onExpire();
}

// Closes an emptied window after a delay, which has to be long enough for the erasure just begun,
// since the view goes with its window. The display's name is taken by value to outlive the map
// entry it came from.
QCoro::Task<> MarksOverlay::closeLater(QString display, MarksView* view, Cancel cancel) {
    std::weak_ptr<MarksOverlay*> self = self_;
    auto clock = clock_;
    const Duration wait = timings_.close;
    QCoro::Task<bool> sleeping = clock->sleep(wait, cancel);
    const bool slept = co_await std::move(sleeping);
    auto alive = self.lock();
    if (!slept || !alive)
        co_return;
    MarksOverlay* overlay = *alive;
    // The entry is looked up again and compared before view is used, since another wait may have
    // closed that window meanwhile and a new one may stand in its place.
    auto found = overlay->windows_.find(display);
    // The view lives as long as its entry; a newer mark may have filled it again.
    if (found == overlay->windows_.end() || found->second.get() != view || !view->groups().empty())
        co_return;
    view->hide();
    overlay->windows_.erase(found);
}

} // namespace tuvela
