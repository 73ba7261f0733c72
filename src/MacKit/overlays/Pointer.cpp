#include "MacKit/overlays/Pointer.h"

#include "Kernel/Easing.h"

#include "MacKit/Brand.h"
#include "MacKit/overlays/OwnWindows.h"
#include "MacKit/overlays/Shadow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuvela {

namespace {

constexpr double pi = std::numbers::pi;
constexpr int side = 140;

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

using Easing::easeOut;

// Through 1, 1 and 0 at the key times 0, 0.4 and 1.
double fadeKeys(double u) { return u <= 0.4 ? 1 : 1 - (u - 0.4) / 0.6; }

} // namespace

double Glide::distance() const { return std::hypot(target.x() - start.x(), target.y() - start.y()); }

double Glide::bow() const { return std::min(0.07 * distance(), 46.0); }

double Glide::duration() const {
    const double d = distance();
    return d < 4 ? 0 : std::min(d / 4000 + 0.14, 0.4);
}

QPointF Glide::at(double elapsed) const {
    const double t = duration();
    const double u = t == 0 ? 1 : std::min(elapsed / t, 1.0);
    const double e = u * u * (3 - 2 * u);
    const QPointF delta = target - start;
    const double d = distance();
    QPointF offset;
    // To the line's left as seen on the screen, largest halfway.
    if (d > 0)
        offset = QPointF(delta.y() / d, -delta.x() / d) * (std::sin(e * pi) * bow());
    return start + delta * e + offset;
}

QPoint panelCorner(QPointF tip) {
    return {int(std::lround(tip.x() - side / 2.0)), int(std::lround(tip.y() - side / 2.0))};
}

// ---- PointerView

PointerView::PointerView(std::shared_ptr<Clock> clock, PointerTimings timings)
    : OverlayView(std::move(clock), timings.frame, QStringLiteral("pointer")), timings_(timings) {
    solid = !OwnWindows::composited();
    resize(side, side);
}

QList<QPointF> PointerView::arrow() {
    return {{0, 0}, {0, -27}, {6.345, -21.06}, {10.8, -31.05}, {15.66, -28.89}, {11.34, -19.17}, {19.71, -19.17}};
}

double PointerView::angleOf(const QString& direction) {
    if (direction == u"up")
        return pi / 2;
    if (direction == u"left")
        return pi;
    if (direction == u"right")
        return 0;
    return -pi / 2;
}

QPointF PointerView::chevronOffset(double angle, int index) {
    // The angle counts upwards; the view's y grows downwards.
    return QPointF(std::cos(angle), -std::sin(angle)) * (22 + 12 * index);
}

void PointerView::press(double delay) {
    effects_.push_back({Effect::Kind::press, now() + delay, timings_.press, 0, 0});
    animate();
}

void PointerView::ring(double delay, bool half) {
    effects_.push_back({half ? Effect::Kind::halfRing : Effect::Kind::ring, now() + delay, timings_.effect, 0, 0});
    animate();
}

void PointerView::chevrons(const QString& direction) {
    const double angle = angleOf(direction);
    for (int i = 0; i < 3; ++i)
        effects_.push_back({Effect::Kind::chevron, now() + timings_.chevronGap * i, timings_.effect, i, angle});
    animate();
}

void PointerView::setAlpha(double alpha) {
    alpha_ = alpha;
    fade_.reset();
    update();
}

void PointerView::fadeOut(double duration) {
    fade_ = {now(), duration};
    animate();
}

void PointerView::stopFade() {
    fade_.reset();
    alpha_ = 1;
}

bool PointerView::animating() const {
    if (fade_ && now() < fade_->first + fade_->second)
        return true;
    // Effects linger briefly after they end, then are dropped.
    return !effects_.empty();
}

void PointerView::step(double t) {
    if (fade_)
        alpha_ = 1 - std::clamp((t - fade_->first) / std::max(fade_->second, 1e-9), 0.0, 1.0);
    std::erase_if(effects_, [&](const Effect& e) {
        const double life = e.kind == Effect::Kind::press ? e.duration : e.duration + timings_.linger;
        return t >= e.begin + life;
    });
}

void PointerView::render(QPainter& painter, double t) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const double alpha = solid ? 1 : alpha_;
    painter.setOpacity(alpha);
    const QPointF tip(side / 2.0, side / 2.0);
    const QColor gold = Brand::gold();
    double scale = 1;
    // Effects lie below the arrow.
    for (const Effect& e : effects_) {
        if (t < e.begin)
            continue;
        const double u = std::clamp((t - e.begin) / e.duration, 0.0, 1.0);
        if (e.kind == Effect::Kind::press) {
            // Keyframes 1, 0.78, 1.
            scale *= u < 0.5 ? 1 - 0.44 * u : 0.78 + 0.44 * (u - 0.5);
            continue;
        }
        if (t > e.begin + e.duration)
            continue;
        const double eased = easeOut(u);
        painter.save();
        painter.setOpacity(solid ? 1 : alpha * fadeKeys(eased));
        if (e.kind == Effect::Kind::chevron) {
            painter.translate(tip + chevronOffset(e.angle, e.index));
            painter.rotate(-e.angle * 180 / pi);
            QPen pen(gold, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(QPolygonF({{-5, -9}, {3, 0}, {-5, 9}}));
        } else {
            const double s = 0.3 + (1.2 - 0.3) * eased;
            painter.translate(tip);
            painter.scale(s, s);
            const QRectF disc(-26, -26, 52, 52);
            QColor fill = gold;
            fill.setAlphaF(0.25f);
            painter.setPen(QPen(gold, 3.5));
            painter.setBrush(e.kind == Effect::Kind::halfRing || solid ? QBrush(Qt::NoBrush) : QBrush(fill));
            painter.drawEllipse(disc);
            if (e.kind == Effect::Kind::halfRing) {
                // The right half of the disc: a right mouse button.
                QPainterPath half;
                half.moveTo(0, -26);
                half.arcTo(disc, 90, -180);
                half.closeSubpath();
                QColor button = gold;
                button.setAlphaF(solid ? 1.0f : 0.75f);
                painter.setPen(Qt::NoPen);
                painter.fillPath(half, button);
            }
        }
        painter.restore();
    }
    QPainterPath outline;
    const QList<QPointF> points = arrow();
    outline.moveTo(points[0].x(), -points[0].y());
    for (qsizetype i = 1; i < points.size(); ++i)
        outline.lineTo(points[i].x(), -points[i].y());
    outline.closeSubpath();
    painter.save();
    painter.translate(tip);
    painter.scale(scale, scale);
    // Black at 0.45, blurred 3 points, one point below.
    const Shadow shadow{Qt::black, 0.45, 3, QPointF(0, 1), solid};
    if (const auto picture = shadow.of(outline, painter.transform()))
        Shadow::draw(painter, *picture);
    painter.setPen(QPen(Brand::dark(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(gold);
    painter.drawPath(outline);
    painter.restore();
}

// ---- Pointer

Pointer::Pointer(std::shared_ptr<Clock> clock, PointerTimings timings)
    : cursor([]() -> std::optional<QPointF> { return QPointF(QCursor::pos()); }), clock_(std::move(clock)),
      timings_(timings), self_(std::make_shared<Pointer*>(this)) {}

Pointer::~Pointer() {
    if (hiding_)
        hiding_->cancel();
}

std::optional<QPointF> Pointer::place() const {
    if (window_ && window_->isVisible())
        return at_;
    return std::nullopt;
}

void Pointer::placeAt(QPointF point) {
    at_ = point;
    window_->move(panelCorner(point));
}

QCoro::Task<bool> Pointer::go(QPointF target, Cancel cancel) {
    if (!window_)
        window_ = std::make_unique<PointerView>(clock_, timings_);
    if (hiding_) {
        hiding_->cancel();
        hiding_.reset();
    }
    window_->stopFade();
    const unsigned long mine = ++way_;
    std::optional<QPointF> start;
    if (window_->isVisible() && at_)
        start = at_;
    else if (cursor)
        start = cursor();
    const Glide glide{start.value_or(target), target};
    placeAt(glide.start);
    window_->setAlpha(1);
    // Shaped before it shows, and again after a fade: without a compositor an unshaped panel
    // shows as a dark square.
    window_->tick();
    window_->show();
    if (QGuiApplication::platformName() != u"offscreen")
        window_->raise();

    std::weak_ptr<Pointer*> self = self_;
    auto clock = clock_;
    const Duration step = timings_.step;
    const Instant began = clock->now();
    const double duration = glide.duration();
    while (true) {
        auto alive = self.lock();
        if (!alive || (*alive)->way_ != mine || cancel.cancelled())
            break;
        const double elapsed = seconds(clock->now() - began);
        (*alive)->placeAt(glide.at(elapsed));
        if (duration == 0 || elapsed >= duration)
            break;
        alive.reset();
        // Arguments built outside the await: GCC 12 destroys an await's temporaries twice.
        QCoro::Task<bool> sleeping = clock->sleep(step, cancel);
        co_await std::move(sleeping);
    }
    auto alive = self.lock();
    if (!alive)
        co_return false;
    (*alive)->rest();
    const bool current = (*alive)->way_ == mine && !cancel.cancelled();
    co_return current;
}

void Pointer::show(const PointerAct& act) {
    if (window_) {
        switch (act.kind) {
        case PointerAct::Kind::click:
            window_->press(0);
            window_->ring(0, false);
            break;
        case PointerAct::Kind::doubleClick:
            window_->press(0);
            window_->press(timings_.doubleGap);
            window_->ring(0, false);
            window_->ring(timings_.doubleGap, false);
            break;
        case PointerAct::Kind::right:
            window_->press(0);
            window_->ring(0, true);
            break;
        case PointerAct::Kind::scroll:
            window_->chevrons(act.direction);
            break;
        }
    }
    rest();
}

void Pointer::hide() {
    if (hiding_) {
        hiding_->cancel();
        hiding_.reset();
    }
    if (window_)
        window_->hide();
}

void Pointer::rest() {
    if (hiding_)
        hiding_->cancel();
    hiding_ = Cancel();
    fadeLater(self_, clock_, timings_, *hiding_);
}

QCoro::Task<> Pointer::fadeLater(std::weak_ptr<Pointer*> self, std::shared_ptr<Clock> clock, PointerTimings timings,
                                 Cancel cancel) {
    QCoro::Task<bool> resting = clock->sleep(timings.rest, cancel);
    const bool rested = co_await std::move(resting);
    if (!rested)
        co_return;
    {
        auto alive = self.lock();
        if (!alive || cancel.cancelled() || !(*alive)->window_)
            co_return;
        (*alive)->window_->fadeOut(seconds(timings.fade));
    }
    QCoro::Task<bool> fading = clock->sleep(timings.fade, cancel);
    const bool faded = co_await std::move(fading);
    if (!faded)
        co_return;
    auto alive = self.lock();
    if (!alive || cancel.cancelled() || !(*alive)->window_)
        co_return;
    (*alive)->window_->hide();
}

} // namespace tuvela
