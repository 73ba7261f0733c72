#pragma once

#include <QProxyStyle>

namespace tuvela::ui {

// The desktop's own style with a focus ring that can be seen: where the style would mark the
// keyboard's control with its faint frame (push buttons, pickers, check boxes), a 2-pixel ring in
// the highlight colour goes round the whole control. Controls without the keyboard look as the
// style draws them.
class FocusStyle final : public QProxyStyle {
    Q_OBJECT

public:
    FocusStyle();

    // Makes it the application's style, once.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

} // namespace tuvela::ui
