#include "Tuvela/Presence/Presence.h"

#include "Tuvela/Core/Controller.h"
#include "Tuvela/Presence/Binding.h"

#include <QPointer>
#include <QTimer>

namespace tuvela {

const QString Presence::writeHint = QStringLiteral("Що зробити?");
const QString Presence::wishHint = QStringLiteral("Що додати чи покращити?");

Presence::Presence(Controller& controller, std::function<QMenu*()> menu, FaceMemory memory,
                   std::shared_ptr<PanelSystem> panels, std::shared_ptr<Clock> clock)
    : controller_(controller) {
    face_ = std::make_unique<Face>(std::move(menu), panels, std::move(memory), clock);
    bubble_ = std::make_unique<Bubble>(*face_, clock);
    QPointer<Presence> self(this);
    petals_ = std::make_unique<Petals>(
        *face_, 0.2,
        [self](Petal petal) {
            if (self)
                self->press(petal);
        },
        clock);
    // Neither hides the other: the bubble steps aside while the petals are out.
    bubble_->petalsOut = [self] { return self && self->petals_->state().isOut; };
    petals_->onOut = [self] {
        if (self && self->bubble_->isVisible())
            self->bubble_->place(self->bubble_->size());
    };
    bind(*face_, controller);
    bind(*bubble_, *face_, controller);
    bind(*petals_, controller);
    face_->orderFront();
}

Presence::~Presence() {
    controller_.onAnswer = [](const QString&, bool) {};
    petals_.reset();
    bubble_.reset();
    face_.reset();
}

void Presence::press(Petal petal) {
    switch (petal) {
    case Petal::settings: showSettings(); return;
    case Petal::wish: wish(); return;
    case Petal::write: write(); return;
    case Petal::stop: stopWork(); return;
    }
}

void Presence::write() {
    face_->orderFront();
    QPointer<Presence> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        Controller* controller = &self->controller_;
        self->bubble_->write(writeHint, [controller](const QString& text) { controller->conductor().submit(text); });
    });
}

void Presence::wish() {
    Controller* controller = &controller_;
    bubble_->write(wishHint, [controller](const QString& text) {
        const bool written = controller->wishes().add(text).startsWith(QLatin1String("ok"));
        controller->tell(written ? QStringLiteral("Записав побажання") : QStringLiteral("Не вдалося записати побажання"));
    });
}

void Presence::stopWork() { controller_.stopWork(); }

} // namespace tuvela
