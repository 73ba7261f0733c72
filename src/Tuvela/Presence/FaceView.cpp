#include "Tuvela/Presence/FaceView.h"

#include "MacKit/Brand.h"
#include "Tuvela/Presence/PanelSystem.h"
#include "Tuvela/Presence/Shadow.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace tuvela {

Orb FaceLook::orb() const { return Orb{phase, level, doing, ending, Brand::gold()}; }

namespace {

constexpr double side = 60;

// The shadow under the orb, its badge and its mark: blurred from their plain shapes and kept per
// shape, since a ring that changes with the voice would otherwise blur anew on every frame.
QImage shadowFor(bool badge, bool marked, double scale, double ratio) {
    static std::map<std::tuple<bool, bool, int, int>, QImage> made;
    const auto key = std::tuple(badge, marked, int(std::lround(scale * 200)), int(std::lround(ratio * 100)));
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    QImage cover(QSize(int(side * ratio), int(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    cover.setDevicePixelRatio(ratio);
    cover.fill(Qt::transparent);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2, side / 2);
    painter.scale(scale, scale);
    painter.translate(-side / 2, -side / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(FaceDrawing::orbBox());
    if (badge) {
        const QRectF plate = Orb::plate(FaceDrawing::orbBox());
        painter.drawRoundedRect(plate, plate.height() / 2, plate.height() / 2);
    }
    if (marked)
        painter.drawEllipse(FaceDrawing::markRect());
    painter.end();
    if (made.size() > 64)
        made.clear();
    return made[key] = shadowOf(cover, 0.35, 4, 1);
}

} // namespace

QRectF FaceDrawing::orbBox() { return {6, 6, 48, 48}; }

QRectF FaceDrawing::markRect() {
    const QRectF box = orbBox();
    return {box.right() - 13, box.top(), 13, 13};
}

FaceDrawing FaceDrawing::make(const FaceLook& look, double seconds, double ring, double scale, bool composited,
                              const QImage* face, double ratio) {
    QImage layer(QSize(int(side * ratio), int(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(side / 2, side / 2);
        painter.scale(scale, scale);
        painter.translate(-side / 2, -side / 2);
        look.orb().paint(painter, orbBox(), seconds, ring, face, !composited);
        if (look.marked()) {
            const QRectF mark = markRect();
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::gold());
            painter.drawEllipse(mark);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Brand::dark(), 2));
            painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
    FaceDrawing out;
    // Clicks land on the orb, its badge and its mark: fixed shapes, so that a ring that grows and
    // shrinks with the voice does not reshape the window on every frame.
    {
        auto scaled = [scale](const QRectF& r) {
            const QPointF c(side / 2, side / 2);
            return QRectF(c + (r.topLeft() - c) * scale, r.size() * scale).toAlignedRect();
        };
        out.body = QRegion(scaled(orbBox()), QRegion::Ellipse);
        if (look.orb().badge().kind != Orb::Badge::Kind::none)
            out.body += scaled(Orb::plate(orbBox()));
        if (look.marked())
            out.body += QRegion(scaled(markRect()), QRegion::Ellipse);
    }
    if (!composited) {
        // No translucency: no shadow, and edges solid in their own colour; only the ink shows.
        SolidPicture opaque = solid(layer);
        out.picture = opaque.image;
        out.visible = opaque.shape;
        out.body &= opaque.shape;
        return out;
    }
    out.picture = shadowFor(look.orb().badge().kind != Orb::Badge::Kind::none, look.marked(), scale, ratio).copy();
    QPainter painter(&out.picture);
    painter.drawImage(QPointF(0, 0), layer);
    painter.end();
    out.visible = inkRegion(out.picture);
    return out;
}

FaceView::FaceView(std::shared_ptr<Clock> clock, FaceTimings timings, QWidget* parent)
    : QWidget(parent), clock_(std::move(clock)), timings_(timings) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    frames_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
    resize(int(side), int(side));
    ring_ = Tween::still(look_.orb().ringWidth());
    redraw();
}

double FaceView::now() const {
    return std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
}

double FaceView::ring() const { return ring_.at(now()); }

double FaceView::scale() const { return scaleAt(now()); }

double FaceView::scaleAt(double t) const {
    if (back_ && t >= back_->begin)
        return back_->at(t);
    return scale_.at(t);
}

void FaceView::setLook(const FaceLook& look) {
    if (look == look_)
        return;
    const double t = now();
    const bool heard = [](Orb::Phase p) { return p == Orb::Phase::listening || p == Orb::Phase::hearing; }(look_.phase);
    const bool hears = look.phase == Orb::Phase::listening || look.phase == Orb::Phase::hearing;
    const double width = look.orb().ringWidth();
    FaceLook sameButLevel = look;
    sameButLevel.level = look_.level;
    const bool levelOnly = heard && hears && sameButLevel == look_;
    // Only a change of level eases the ring; a change of phase shows its ring at once.
    if (heard && hears && look.level != look_.level)
        ring_ = ring_.toward(width, t, Bezier::easeOut(timings_.ring));
    else
        ring_ = Tween::still(width);
    look_ = look;
    // The level itself is drawn only through the ring: the eased ring starts where it is shown.
    redraw(!levelOnly);
}

void FaceView::setFace(const QImage* face) {
    face_ = face;
    redraw();
}

void FaceView::setComposited(bool composited) {
    if (composited == composited_)
        return;
    composited_ = composited;
    redraw();
}

void FaceView::puff() {
    const double t = now();
    // In to 0.9, then, once there, back on a spring.
    scale_ = Tween::still(scaleAt(t)).toward(0.9, t, Bezier::easeOut(timings_.squeeze));
    back_ = Tween{0.9, 1.0, t + timings_.squeeze, 0, timings_.back};
    redraw();
}

void FaceView::tick() { redraw(false); }

void FaceView::redraw(bool always) {
    const double t = now();
    const bool squeezing = !scale_.done(t) || (back_ && !back_->done(t));
    const bool easing = !ring_.done(t);
    // While only the ring eases, a frame whose ring moved by less than a quarter of a pixel looks
    // like the last one: it is skipped, and the ring's last step is always drawn.
    const double ring = ring_.at(t);
    const bool unseen = !squeezing && easing && !look_.orb().moves() &&
                        std::abs(ring - drawnRing_) * devicePixelRatioF() < 0.25;
    if (always || !unseen) {
        drawnRing_ = ring;
        drawing_ = FaceDrawing::make(look_, t, ring, scaleAt(t), composited_, face_, devicePixelRatioF());
        if (drawing_.body != shownBody_ || drawing_.visible != shownVisible_) {
            shownBody_ = drawing_.body;
            shownVisible_ = drawing_.visible;
            // The new picture first, then the shape: else the screen shows the old picture in the
            // new shape for a frame.
            repaint();
            onShape(shownBody_, shownVisible_);
        } else {
            update();
        }
    }
    // A panel ordered out shows nothing: its frames wait until it is shown again.
    const QWidget* panel = window();
    const bool orderedOut = panel->testAttribute(Qt::WA_WState_ExplicitShowHide) && panel->isHidden();
    if (orderedOut || (!squeezing && !easing && !look_.orb().moves())) {
        frames_.stop();
        return;
    }
    const auto interval = squeezing ? timings_.frame : easing ? timings_.ringFrame : timings_.timeline;
    if (!frames_.isActive() || frames_.intervalAsDuration() != interval)
        frames_.start(interval);
}

void FaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

void FaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), drawing_.picture);
}

} // namespace tuvela
