#include "Tuvela/Presence/Petals.h"

#include "MacKit/Brand.h"
#include "Tuvela/Presence/Delay.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Icons.h"
#include "Tuvela/Presence/Orb.h"
#include "Tuvela/Presence/PanelSystem.h"

#include <QEnterEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tuvela {

namespace {

constexpr double panelSide = Placement::petalsSideLength;
constexpr double disc = 30;

struct Look {
    Icon icon;
    double pixels; // the symbol's size: the system font's 16 and 13 points
    QColor colour;
    const char* tip;
};

Look lookOf(Petal petal) {
    switch (petal) {
    case Petal::settings: return {Icon::settings, 19, Qt::white, "Налаштування"};
    case Petal::wish: return {Icon::wish, 16, Qt::white, "Побажання до Тувели"};
    case Petal::write: return {Icon::keyboard, 17, Qt::white, "Написати"};
    case Petal::stop: return {Icon::stop, 17, Palette::red(), "Зупинити"};
    }
    return {Icon::wish, 16, Qt::white, ""};
}

} // namespace

// ---- PetalButton

PetalButton::PetalButton(Petal petal, PetalsView* view) : QAbstractButton(view), petal_(petal), view_(view) {
    const Look look = lookOf(petal);
    setToolTip(QString::fromUtf8(look.tip));
    setAccessibleName(QString::fromUtf8(look.tip));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

bool PetalButton::hitButton(const QPoint& at) const {
    const QPointF c = QRectF(rect()).center();
    return std::hypot(at.x() + 0.5 - c.x(), at.y() + 0.5 - c.y()) <= width() / 2.0;
}

void PetalButton::enterEvent(QEnterEvent* event) {
    view_->under = petal_;
    view_->update();
    QAbstractButton::enterEvent(event);
}

void PetalButton::leaveEvent(QEvent* event) {
    if (view_->under == petal_)
        view_->under.reset();
    view_->update();
    QAbstractButton::leaveEvent(event);
}

// ---- PetalsView

PetalsView::PetalsView(std::shared_ptr<Clock> clock, PetalsTimings timings)
    : clock_(std::move(clock)), timings_(timings) {
    resize(int(panelSide), int(panelSide));
    setAttribute(Qt::WA_NoSystemBackground);
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(timings_.frame);
    QObject::connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
    for (Petal petal : Petals::allPetals) {
        auto* button = new PetalButton(petal, this);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, petal] { press(petal); });
        buttons_[std::size_t(petal)] = button;
    }
}

double PetalsView::now() const { return std::chrono::duration<double>(clock_->now().time_since_epoch()).count(); }

void PetalsView::setShown(std::array<bool, 4> shown, Placement::Side side) {
    const double t = now();
    side_ = side;
    for (Petal petal : Petals::allPetals) {
        const auto i = std::size_t(petal);
        if (shown[i] == shown_[i])
            continue;
        shown_[i] = shown[i];
        const double n = double(i);
        progress_[i] = shown[i] ? progress_[i].toward(1, t, timings_.out, n * timings_.outStep)
                                : progress_[i].toward(0, t, Bezier::easeIn(timings_.in), (3 - n) * timings_.inStep);
    }
    redraw();
}

double PetalsView::progress(Petal petal) const { return progress_[std::size_t(petal)].at(now()); }

QPointF PetalsView::centre(Petal petal) const {
    return QPointF(panelSide / 2, panelSide / 2) + progress(petal) * Placement::petalOffset(int(petal), side_);
}

double PetalsView::scale(Petal petal) const { return 0.01 + 0.99 * progress(petal); }

void PetalsView::paintPetal(QPainter& painter, Petal petal, QPointF centre, double scale, double opacity, bool hovered) {
    if (opacity <= 0 || scale <= 0)
        return;
    const Look look = lookOf(petal);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF box(-disc / 2, -disc / 2, disc, disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::dark());
    painter.drawEllipse(box);
    QColor ring = hovered ? Brand::gold() : QColor(255, 255, 255, 41);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1));
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    Icons::paint(painter, look.icon, box, look.pixels, look.colour, Icons::Weight::semibold);
    painter.restore();
}

QImage PetalsView::render(double t, double ratio) const {
    QImage image(QSize(int(panelSide * ratio), int(panelSide * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (Petal petal : Petals::allPetals) {
        const double p = progress_[std::size_t(petal)].at(t);
        const QPointF c = QPointF(panelSide / 2, panelSide / 2) + p * Placement::petalOffset(int(petal), side_);
        paintPetal(painter, petal, c, 0.01 + 0.99 * p, p, under == petal);
    }
    return image;
}

QImage PetalsView::picture() const { return picture_; }

void PetalsView::tick() { redraw(); }

void PetalsView::redraw() {
    const double t = now();
    QImage image = render(t, devicePixelRatioF());
    QRegion visible;
    if (!composited) {
        SolidPicture opaque = solid(image);
        image = opaque.image;
        visible = opaque.shape;
    } else {
        visible = inkRegion(image);
    }
    picture_ = image;
    // The buttons follow their discs; only shown petals take the pointer.
    QRegion input;
    for (Petal petal : Petals::allPetals) {
        PetalButton* button = buttons_[std::size_t(petal)];
        const double p = progress_[std::size_t(petal)].at(t);
        const double size = std::max(1.0, disc * (0.01 + 0.99 * p));
        const QPointF c = QPointF(panelSide / 2, panelSide / 2) + p * Placement::petalOffset(int(petal), side_);
        const QRect place = QRectF(c.x() - size / 2, c.y() - size / 2, size, size).toAlignedRect();
        button->setGeometry(place);
        button->setVisible(shown_[std::size_t(petal)]);
        if (shown_[std::size_t(petal)])
            input += QRegion(place, QRegion::Ellipse);
    }
    if (input.isEmpty() && visible.isEmpty())
        visible = QRegion(0, 0, 1, 1);
    if (input != input_ || visible != visible_) {
        input_ = input;
        visible_ = visible;
        // The new picture first, then the shape (as the face does).
        repaint();
        onShape(input_, visible_);
    } else {
        update();
    }
    bool moving = false;
    for (const Tween& each : progress_)
        moving = moving || !each.done(t);
    if (moving && !frames_.isActive())
        frames_.start();
    else if (!moving)
        frames_.stop();
}

void PetalsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The hover ring may have changed since the last frame.
    painter.drawImage(QPointF(0, 0), frames_.isActive() ? picture_ : render(now(), devicePixelRatioF()));
}

// ---- Petals

std::optional<Petal> Petals::petal(int raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return Petal(raw);
}

Petals::Petals(Face& face, double rest, std::function<void(Petal)> press, std::shared_ptr<Clock> clock,
               PetalsTimings timings)
    : face_(&face), rest_(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(rest))),
      press_(std::move(press)), clock_(std::move(clock)), timings_(timings) {
    panel_ = new PetalsView(clock_, timings_);
    face.panels().adopt(panel_, QStringLiteral("petals"));
    panel_->composited = face.panels().composited();
    panel_->onShape = [this](const QRegion& input, const QRegion& visible) {
        if (face_)
            face_->panels().shape(panel_, input, visible);
    };
    // Fold first, then act.
    panel_->press = [this](Petal petal) {
        hide();
        press_(petal);
    };
    panel_->setShown({}, state_.side);
    face.setPetals(this);
    face.area()->installEventFilter(this);
    panel_->installEventFilter(this);
}

Petals::~Petals() {
    for (auto* task : {&plan_, &leaving_, &coming_})
        if (*task)
            (*task)->cancel();
    if (face_) {
        face_->removeChild(panel_);
        if (face_->petals() == this)
            face_->setPetals(nullptr);
    }
    delete panel_;
}

bool Petals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter)
        entered();
    else if (event->type() == QEvent::Leave)
        exited();
    return QObject::eventFilter(watched, event);
}

bool Petals::pointerOn(const QRect& frame) const {
    if (!face_)
        return false;
    return frame.contains(face_->panels().pointer().at);
}

void Petals::later(Duration wait, std::function<void()> action) {
    if (plan_)
        plan_->cancel();
    plan_ = Cancel();
    afterDelay(clock_, wait, *plan_, std::move(action));
}

void Petals::entered() {
    later(rest_, [this] {
        if (face_ && pointerOn(face_->frame()))
            show();
    });
}

void Petals::exited() {
    if (panel_->isVisible() && pointerOn(panel_->geometry())) {
        // From the face onto the petals, or into the panel's empty corners, which let the pointer
        // through: look until it leaves the panel's frame.
        watchCorners();
        return;
    }
    later(timings_.leave, [this] { hide(); });
}

void Petals::watchCorners() {
    later(timings_.watch, [this] {
        if (panel_->isVisible() && pointerOn(panel_->geometry()))
            watchCorners();
        else
            later(timings_.leave, [this] { hide(); });
    });
}

void Petals::show() {
    if (!face_ || !face_->isVisible() || state_.isOut || coming_ || face_->panels().pointer().pressed)
        return;
    const QRectF face = Desk::flip().toDesk(QRectF(face_->frame()));
    const QRectF bounds = Placement::bounds(face, Desk::current());
    if (leaving_) {
        leaving_->cancel();
        leaving_.reset();
    }
    state_.side = Placement::petalsSide(face, bounds);
    const QPointF origin = Placement::petalsOrigin(face);
    const QSizeF size(panelSide, panelSide);
    panel_->move(Desk::flip().originToQt(origin, size).toPoint());
    panel_->composited = face_->panels().composited();
    face_->addChild(panel_);
    face_->panels().orderFront(panel_, face_->panel());
    // Out on the next turn, once the panel is in place.
    coming_ = Cancel();
    Cancel coming = *coming_;
    QMetaObject::invokeMethod(
        this,
        [this, coming] {
            if (coming.cancelled())
                return;
            coming_.reset();
            state_.isOut = true;
            onOut();
            refresh();
            if (face_)
                face_->puff();
        },
        Qt::QueuedConnection);
}

void Petals::hide() {
    if (plan_) {
        plan_->cancel();
        plan_.reset();
    }
    if (coming_) {
        // Hidden in the same turn as shown: they never came out, so the panel simply goes.
        coming_->cancel();
        coming_.reset();
        if (face_) {
            face_->removeChild(panel_);
            face_->panels().orderOut(panel_);
        }
        return;
    }
    if (!state_.isOut)
        return;
    state_.isOut = false;
    onOut();
    refresh();
    leaving_ = Cancel();
    afterDelay(clock_, timings_.removal, *leaving_, [this] {
        leaving_.reset();
        if (face_) {
            face_->removeChild(panel_);
            face_->panels().orderOut(panel_);
        }
    });
}

void Petals::setWorking(bool working) {
    if (working == working_)
        return;
    working_ = working;
    refresh();
}

void Petals::refresh() {
    std::array<bool, 4> shown{};
    for (Petal petal : allPetals)
        shown[std::size_t(petal)] = state_.isOut && (petal != Petal::stop || working_);
    panel_->setShown(shown, state_.side);
}

} // namespace tuvela
