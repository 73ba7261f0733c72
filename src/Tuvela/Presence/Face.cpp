#include "Tuvela/Presence/Face.h"

#include "Tuvela/Presence/Assets.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/Placement.h"

#include "Tuvela/Core/Defaults.h"

#include <QMouseEvent>

#include <nlohmann/json.hpp>

#include <cmath>

namespace tuvela {

FaceMemory FaceMemory::in(Defaults& defaults) {
    const QString key = QStringLiteral("face");
    return {
        [&defaults, key]() -> std::optional<QPoint> {
            const QByteArray text = defaults.value(key);
            const auto json = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
            if (!json.is_object() || !json.contains("x") || !json.contains("y") || !json["x"].is_number_integer() ||
                !json["y"].is_number_integer())
                return std::nullopt;
            const auto x = json["x"].get<std::int64_t>(), y = json["y"].get<std::int64_t>();
            // A place far beyond any screen is no place (settling would bring it back anyway).
            if (std::abs(x) > 1'000'000 || std::abs(y) > 1'000'000)
                return std::nullopt;
            return QPoint(int(x), int(y));
        },
        [&defaults, key](QPoint at) {
            defaults.setValue(key, QByteArray::fromStdString(nlohmann::json{{"x", at.x()}, {"y", at.y()}}.dump()));
        },
    };
}

// ---- FaceArea

FaceArea::FaceArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setMouseTracking(false);
}

void FaceArea::popUp(QPoint at) {
    QMenu* menu = menuMaker();
    if (!menu)
        return;
    // An empty menu shows nothing (an empty box on X).
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void FaceArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        popUp(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        popUp(event->globalPosition().toPoint());
        // The release of this press is a move, not a click.
        dragged = true;
        return;
    }
    from = event->globalPosition();
    origin = window() ? QPointF(window()->pos()) : QPointF();
    dragged = false;
}

void FaceArea::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF now = event->globalPosition();
    if (!dragged) {
        if (std::hypot(now.x() - from.x(), now.y() - from.y()) < 4)
            return;
        onDrag();
        dragged = true;
    }
    moveTo((origin + (now - from)).toPoint());
}

void FaceArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (dragged)
        onMove();
    else
        onClick();
}

// ---- Face

Face::Face(std::function<QMenu*()> menu, std::shared_ptr<PanelSystem> panels, FaceMemory memory,
           std::shared_ptr<Clock> clock, FaceTimings timings)
    : panels_(std::move(panels)), memory_(std::move(memory)) {
    const int side = int(Placement::faceSide);
    panel_ = new QWidget;
    panels_->adopt(panel_, QStringLiteral("face"));
    panel_->resize(side, side);
    area_ = new FaceArea(panel_);
    area_->setGeometry(0, 0, side, side);
    view_ = new FaceView(clock, timings, area_);
    view_->setGeometry(0, 0, side, side);
    view_->onShape = [this](const QRegion& body, const QRegion& visible) { panels_->shape(panel_, body, visible); };
    view_->setComposited(panels_->composited());
    view_->setFace(Assets::face());
    view_->tellShape();
    area_->setToolTip(QStringLiteral("Тувела"));

    area_->onClick = [this] {
        if (view_->look().phase != Orb::Phase::off)
            turnOff();
        else
            turnOn();
    };
    area_->menuMaker = std::move(menu);
    area_->moveTo = [this](QPoint origin) { moveTo(origin); };
    area_->onMove = [this] { settle(); };
    area_->onDrag = [this] {
        if (petals_)
            petals_->hide();
    };

    // The remembered place, else 20 points in from the main screen's bottom-right corner.
    if (std::optional<QPoint> saved = memory_.load()) {
        panel_->move(*saved);
    } else {
        const Desk desk = Desk::current();
        const QPointF first = Placement::firstPlace(desk.main);
        panel_->move(Desk::flip().originToQt(first, QSizeF(side, side)).toPoint());
    }
    settle();
}

Face::~Face() { delete panel_; }

void Face::setLook(const FaceLook& look) { view_->setLook(look); }

const FaceLook& Face::look() const { return view_->look(); }

void Face::setPetals(Petals* petals) { petals_ = petals; }

void Face::puff() { view_->puff(); }

void Face::orderFront() {
    view_->setComposited(panels_->composited());
    panels_->orderFront(panel_, nullptr);
}

void Face::orderOut() {
    for (const QPointer<QWidget>& child : children_)
        if (child && child->isVisible())
            panels_->orderOut(child);
    panels_->orderOut(panel_);
}

bool Face::isVisible() const { return panel_->isVisible(); }

QRect Face::frame() const { return QRect(panel_->pos(), panel_->size()); }

void Face::moveTo(QPoint origin) {
    const QPoint by = origin - panel_->pos();
    if (by.isNull())
        return;
    panel_->move(origin);
    for (const QPointer<QWidget>& child : children_)
        if (child)
            child->move(child->pos() + by);
}

void Face::addChild(QWidget* child) {
    if (!hasChild(child))
        children_.append(child);
}

void Face::removeChild(QWidget* child) { children_.removeAll(child); }

bool Face::hasChild(QWidget* child) const { return children_.contains(child); }

void Face::settle() {
    const Desk desk = Desk::current();
    const Flip flip = Desk::flip();
    const QRectF here = flip.toDesk(QRectF(frame()));
    const QPointF place = Placement::settle(here, desk);
    moveTo(flip.originToQt(place, here.size()).toPoint());
    memory_.save(panel_->pos());
    onMove();
}

} // namespace tuvela
