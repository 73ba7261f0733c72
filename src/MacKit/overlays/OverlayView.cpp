#include "MacKit/overlays/OverlayView.h"

#include "MacKit/overlays/OwnWindows.h"

#include <QGuiApplication>
#include <QPainter>

namespace tuvela {

OverlayView::OverlayView(std::shared_ptr<Clock> clock, std::chrono::milliseconds frame, const QString& name)
    : clock_(std::move(clock)), epoch_(clock_->now()) {
    OwnWindows::adopt(this, name);
    frames_.setInterval(frame);
    frames_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
}

double OverlayView::now() const { return std::chrono::duration<double>(clock_->now() - epoch_).count(); }

void OverlayView::animate() {
    if (!frames_.isActive())
        frames_.start();
    tick();
}

void OverlayView::tick() {
    step(now());
    // Only X11 shows window shapes; elsewhere the picture would be drawn for nothing.
    if (QGuiApplication::platformName() == u"xcb")
        OwnWindows::shapeTo(this, picture());
    update();
    if (!animating())
        frames_.stop();
}

QImage OverlayView::picture() {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(painter, now());
    return image;
}

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    render(painter, now());
}

} // namespace tuvela
