#pragma once

#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include <functional>

namespace tuvela::ui {

// One card: a symbol, a title, a note and whether the option can be used; gold when chosen.
// A click anywhere on it picks it, whatever its state.
class Tile : public QAbstractButton {
public:
    explicit Tile(QWidget* parent = nullptr);
    void present(const Card& card, bool on);
    const Card& card() const { return card_; }
    bool isOn() const { return on_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Card card_;
    bool on_ = false;
    QLabel* symbol_;
    QLabel* check_;
    QLabel* title_;
    QLabel* note_;
    QLabel* stateMark_;
    QLabel* stateText_;
};

// The grid of cards of one choice.
class Cards : public QWidget {
public:
    explicit Cards(QWidget* parent = nullptr);
    std::function<void(const QString&)> onPick = [](const QString&) {};
    // Keeps the tiles while the same cards are shown; only their looks change.
    void present(const CardGrid& grid);
    QList<Tile*> tiles() const { return tiles_; }

private:
    QGridLayout* grid_;
    QList<Tile*> tiles_;
    QStringList ids_;
    int columns_ = 0;
};

} // namespace tuvela::ui
