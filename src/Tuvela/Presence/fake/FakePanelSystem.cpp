#include "Tuvela/Presence/fake/FakePanelSystem.h"

namespace tuvela {

void FakePanelSystem::adopt(QWidget* panel, const QString& name) {
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setObjectName(QStringLiteral("tuvela-") + name);
    adopted[name] = panel;
}

void FakePanelSystem::shape(QWidget* panel, const QRegion& input, const QRegion& visible) {
    shapes[panel] = {input, visible};
    ++shaped;
}

void FakePanelSystem::orderFront(QWidget* panel, QWidget* above) {
    panel->show();
    stack.removeAll(panel);
    const qsizetype at = above ? stack.indexOf(above) : -1;
    if (at >= 0)
        stack.insert(at, panel);
    else
        stack.append(panel);
}

void FakePanelSystem::orderOut(QWidget* panel) {
    panel->hide();
    stack.removeAll(panel);
}

void FakePanelSystem::giveBack(QWidget* panel) {
    if (keyboard == panel)
        keyboard = nullptr;
}

bool FakePanelSystem::below(QWidget* lower, QWidget* upper) const {
    const qsizetype a = stack.indexOf(lower), b = stack.indexOf(upper);
    return a >= 0 && b >= 0 && a < b;
}

} // namespace tuvela
