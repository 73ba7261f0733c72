#include "Tuvela/SettingsWindow/FocusStyle.h"

#include "Tuvela/SettingsWindow/Look.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

namespace tuvela::ui {

FocusStyle::FocusStyle() = default;

void FocusStyle::install() {
    if (!qobject_cast<FocusStyle*>(QApplication::style()))
        QApplication::setStyle(new FocusStyle);
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // As the style itself does: shown once the keyboard has moved in this window, not after a click.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    // The style puts its frame round a button's label or a picker's text: the ring goes round the
    // whole control, so it reads as the control's.
    QRectF area = option->rect;
    if (widget && (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget)))
        area = widget->rect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Look::focus(widget), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(area.adjusted(1, 1, -1, -1), 4, 4);
    painter->restore();
}

} // namespace tuvela::ui
