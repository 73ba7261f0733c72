#pragma once

#include "Tuvela/Presence/PanelSystem.h"

#include <QList>
#include <QMap>
#include <QPointer>

namespace tuvela {

// The panels without a windowing system, for tests: it shows and hides the widgets, records the
// shapes and the stacking, and answers the pointer the test sets.
class FakePanelSystem final : public PanelSystem {
public:
    struct Shape {
        QRegion input;
        QRegion visible;
    };

    bool compositor = true;
    PointerState mouse;
    QMap<QString, QPointer<QWidget>> adopted; // by name
    QMap<QWidget*, Shape> shapes;
    QList<QWidget*> stack; // bottom to top, the shown panels
    QWidget* keyboard = nullptr; // the panel that holds the keyboard
    int shaped = 0;             // how many times a shape was set

    void adopt(QWidget* panel, const QString& name) override;
    bool composited() override { return compositor; }
    void shape(QWidget* panel, const QRegion& input, const QRegion& visible) override;
    void orderFront(QWidget* panel, QWidget* above) override;
    void orderOut(QWidget* panel) override;
    PointerState pointer() override { return mouse; }
    void takeKeyboard(QWidget* panel) override { keyboard = panel; }
    void giveBack(QWidget* panel) override;

    // Whether `lower` lies below `upper` in the stacking.
    bool below(QWidget* lower, QWidget* upper) const;
};

} // namespace tuvela
