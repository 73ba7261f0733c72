#include "Tuvela/Presence/Bubble.h"

#include "Kernel/Text.h"
#include "Tuvela/Presence/BubbleViews.h"
#include "Tuvela/Presence/Delay.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/PanelSystem.h"
#include "Tuvela/Presence/Placement.h"
#include "Tuvela/Presence/Shadow.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace tuvela {

namespace {

double radiusOf(Bubble::Look look) { return look == Bubble::Look::answer ? 20 : 16; }

QPainterPath cardPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The bubble's window: the card inside a margin where, with a compositor, its shadow falls.
class BubblePanel final : public QWidget {
public:
    bool composited = true;
    Bubble::Look look = Bubble::Look::hidden;
    std::function<void()> onLostKeyboard = [] {};

    // The card's shadow in the margin, made once per size and look.
    const QImage& shadow() {
        const QSize want = size() * devicePixelRatioF();
        if (shadow_.size() != want || shadowLook_ != look) {
            QImage layer(want, QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(devicePixelRatioF());
            layer.fill(Qt::transparent);
            QPainter cover(&layer);
            cover.setRenderHint(QPainter::Antialiasing);
            const QRectF card = QRectF(rect()).adjusted(Bubble::margin, Bubble::margin, -Bubble::margin, -Bubble::margin);
            cover.fillPath(cardPath(card, radiusOf(look)), Qt::black);
            cover.end();
            shadow_ = shadowOf(layer, 0.45, 12, 3);
            shadowLook_ = look;
        }
        return shadow_;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        if (!composited)
            return;
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPointF(0, 0), shadow());
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowDeactivate)
            onLostKeyboard();
        return QWidget::event(event);
    }

private:
    QImage shadow_;
    Bubble::Look shadowLook_ = Bubble::Look::hidden;
};

} // namespace

Bubble::Bubble(Face& face, std::shared_ptr<Clock> clock, BubbleTimings timings)
    : face_(&face), clock_(std::move(clock)), timings_(timings) {
    auto* panel = new BubblePanel;
    panel_ = panel;
    face.panels().adopt(panel_, QStringLiteral("bubble"));
    panel->composited = face.panels().composited();
    panel->onLostKeyboard = [this] {
        if (typing())
            finish(std::nullopt, done_);
    };
    openLink = [](const QUrl& link) { QDesktopServices::openUrl(link); };
}

Bubble::~Bubble() {
    if (hiding_)
        hiding_->cancel();
    if (face_)
        face_->removeChild(panel_);
    delete panel_;
}

bool Bubble::isLong(const QString& text) { return characters(text).size() > 240 || text.count(u'\n') > 4; }

QSizeF Bubble::measure(const QString& text, bool isLong) {
    const QFontMetricsF metrics(systemFont(15));
    return metrics.boundingRect(QRectF(0, 0, isLong ? 396 : 288, 4000), Qt::TextWordWrap, text).size();
}

QSizeF Bubble::answerSize(QSizeF measured) {
    return {440, std::clamp(measured.height() * 1.15 + 74, 110.0, 480.0)};
}

QSizeF Bubble::wordSize(QSizeF measured) {
    return {std::ceil(measured.width()) + 36, std::ceil(measured.height() * 1.15) + 24};
}

Duration Bubble::stay(const QString& text, const BubbleTimings& timings) {
    const double seconds = double(characters(text).size()) / timings.perSecond;
    return std::max(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)), timings.least);
}

bool Bubble::isVisible() const { return look_ != Look::hidden && panel_->isVisible(); }

QRect Bubble::card() const { return QRect(panel_->pos() + QPoint(margin, margin), size_.toSize()); }

void Bubble::setContent(QWidget* content, Look look) {
    if (content_) {
        // The old card may be the one whose button is closing it now.
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    content_->setParent(panel_);
    look_ = look;
    static_cast<BubblePanel*>(panel_)->look = look;
    ++generation_;
}

void Bubble::show(const QString& text, bool stays, std::function<void()> close) {
    if (typing()) {
        // The field is never covered; the latest answer shows once the owner has typed.
        waiting_ = Waiting{text, stays, std::move(close)};
        return;
    }
    if (hiding_) {
        hiding_->cancel();
        hiding_.reset();
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        dismiss();
        return;
    }
    const bool isLongAnswer = stays || isLong(trimmed);
    const QSizeF measured = measure(trimmed, isLongAnswer);
    auto closing = [this, close = std::move(close)] { closeWith(close); };
    if (isLongAnswer) {
        const QSizeF size = answerSize(measured);
        auto* view = new AnswerView(trimmed, closing);
        view->openLink = [this](const QUrl& link) { openLink(link); };
        setContent(view, Look::answer);
        place(size);
        return;
    }
    const QSizeF size = wordSize(measured);
    setContent(new WordView(trimmed, closing), Look::word);
    place(size);
    hiding_ = Cancel();
    afterDelay(clock_, stay(trimmed, timings_), *hiding_, closing);
}

void Bubble::closeWith(const std::function<void()>& close) {
    const int shown = generation_;
    if (hiding_) {
        hiding_->cancel();
        hiding_.reset();
    }
    if (close)
        close();
    // The close callback may have put a new answer up meanwhile: that one stays.
    if (generation_ == shown)
        dismiss();
}

void Bubble::dismiss() {
    look_ = Look::hidden;
    if (face_) {
        face_->removeChild(panel_);
        face_->panels().orderOut(panel_);
    } else {
        panel_->hide();
    }
}

void Bubble::write(const QString& hint, std::function<void(const QString&)> done) {
    if (hiding_) {
        hiding_->cancel();
        hiding_.reset();
    }
    done_ = std::move(done);
    auto* view = new WriteView(hint, [this](std::optional<QString> text) { finish(std::move(text), done_); });
    setContent(view, Look::typing);
    place(QSizeF(340, 48));
    if (face_)
        face_->panels().takeKeyboard(panel_);
    QPointer<QLineEdit> field = view->field();
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void Bubble::finish(std::optional<QString> text, const std::function<void(const QString&)>& done) {
    if (!typing())
        return;
    const auto hand = done; // `done_` may be replaced by a new field opened from `done` itself
    look_ = Look::hidden;
    if (QWidget* focused = panel_->focusWidget())
        focused->clearFocus();
    if (face_)
        face_->panels().giveBack(panel_);
    dismiss();
    if (waiting_) {
        Waiting answer = std::move(*waiting_);
        waiting_.reset();
        show(answer.text, answer.stays, std::move(answer.close));
    }
    // A blank request is no request.
    if (text && !text->trimmed().isEmpty() && hand)
        hand(*text);
}

void Bubble::place(QSizeF size) {
    if (!face_)
        return;
    size_ = size;
    const Flip flip = Desk::flip();
    const QRectF face = flip.toDesk(QRectF(face_->frame()));
    const QRectF frame = Placement::bubbleFrame(face, size, Placement::bounds(face, Desk::current()),
                                                petalsOut() ? Placement::bubbleGapBesidePetals : Placement::bubbleGap);
    const QRect card = flip.toQt(frame).toRect();
    panel_->setGeometry(card.adjusted(-margin, -margin, margin, margin));
    if (content_) {
        content_->setGeometry(margin, margin, card.width(), card.height());
        content_->show();
    }
    static_cast<BubblePanel*>(panel_)->composited = face_->panels().composited();
    reshape();
    panel_->update();
    face_->addChild(panel_);
    face_->panels().orderFront(panel_, face_->panel());
}

void Bubble::reshape() {
    if (!face_)
        return;
    const QRectF card(margin, margin, size_.width(), size_.height());
    const QRegion region(cardPath(card, radiusOf(look_)).toFillPolygon().toPolygon());
    auto* panel = static_cast<BubblePanel*>(panel_);
    // With a compositor the shadow shows around the card; clicks still land on the card only.
    face_->panels().shape(panel_, region, panel->composited ? region + inkRegion(panel->shadow()) : region);
}

} // namespace tuvela
