/*
 * Draws a grid of choosable cards, each one a button that paints its own background and holds its
 * texts in labels. Data comes in through the grid's present call, which rebuilds the tiles when
 * the card ids or the column count change and then hands each tile its card. A tile redoes its
 * contents only when the card or its chosen state differs from the last one. A click goes out
 * through onPick with the card's id and does not mark the card itself; the mark follows from a
 * later present call with the new choice.
 */
#include "Tuvela/SettingsWindow/Cards.h"

#include "Tuvela/SettingsWindow/Look.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tuvela::ui {

Tile::Tile(QWidget* parent)
    : QAbstractButton(parent), symbol_(new QLabel(this)), check_(new QLabel(this)), title_(new QLabel(this)),
      note_(new QLabel(this)), stateMark_(new QLabel(this)), stateText_(new QLabel(this)) {
    setCheckable(true);
    // Reached by Tab, with its ring drawn; a click chooses without leaving the keyboard on it.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt send the hover events that event() turns into a repaint.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(112);
    // Columns of equal width, whatever the texts ask: notes and states wrap.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    // Without this flag layouts would not ask heightForWidth, and wrapped texts could be cut off
    // in a narrow column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(5);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    symbol_->setFixedHeight(22);
    top->addWidget(symbol_);
    top->addStretch(1);
    top->addWidget(check_);
    column->addLayout(top);
    title_->setFont(Look::font(13, QFont::DemiBold));
    // One line where it fits; "На цьому комп'ютері" in a third of the form does not.
    title_->setWordWrap(true);
    column->addWidget(title_);
    note_->setFont(Look::font(11));
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(note_);
    auto* state = new QHBoxLayout;
    state->setSpacing(3);
    stateText_->setFont(Look::font(11, QFont::Medium));
    stateText_->setWordWrap(true);
    state->addWidget(stateMark_, 0, Qt::AlignTop);
    state->addWidget(stateText_, 1);
    column->addLayout(state);
    column->addStretch(1);
    // The mouse passes through the labels, so a click on any text or symbol lands on the tile.
    for (QLabel* label : {symbol_, check_, title_, note_, stateMark_, stateText_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Tile::present(const Card& card, bool on) {
    // Worked out before both fields are overwritten, since afterwards there would be nothing left
    // to compare with.
    const bool changed = !(card == card_) || on != on_;
    card_ = card;
    on_ = on;
    // An empty title means the tile has not been filled yet. Without that test, a first card equal
    // to the default one would leave the labels unset.
    if (!changed && !title_->text().isEmpty())
        return;
    setChecked(on);
    Look::setSymbol(symbol_, card.symbol, on ? Look::gold() : Look::secondary(this), 17);
    Look::setSymbol(check_, QStringLiteral("checkmark.circle.fill"), Look::gold(), 15);
    check_->setVisible(on);
    if (title_->text() != card.title)
        title_->setText(card.title);
    if (note_->text() != card.note)
        note_->setText(card.note);
    Look::colour(note_, Look::secondary(this));
    // Collects the note and the state for a screen reader, which cannot see the symbols or
    // colours. A ready card with the note "Free" is described as "Free. Готово"; an unknown state
    // adds nothing.
    QString accessible = card.note;
    switch (card.state.kind) {
    case CardState::Kind::ready:
        Look::setSymbol(stateMark_, QStringLiteral("checkmark"), Look::green(), 12);
        stateMark_->show();
        stateText_->setText(QStringLiteral("Готово"));
        Look::colour(stateText_, Look::green());
        accessible += QStringLiteral(". Готово");
        break;
    case CardState::Kind::needs:
        stateMark_->hide();
        stateText_->setText(card.state.text);
        Look::colour(stateText_, Look::orange());
        accessible += QStringLiteral(". ") + card.state.text;
        break;
    case CardState::Kind::unknown:
        // A blank keeps the line's height.
        stateMark_->hide();
        stateText_->setText(QStringLiteral(" "));
        break;
    }
    setAccessibleName(card.title);
    setAccessibleDescription(accessible);
    // Its height for its width may have changed without its size hint: the grid must ask again.
    if (layout())
        layout()->invalidate();
    updateGeometry();
    update();
}

// Keeps the minimum height for short texts: a layout that needs 90 gives 112, one that needs 140
// gives 140.
int Tile::heightForWidth(int width) const { return qMax(112, layout()->heightForWidth(width)); }

// The fill depends on the mouse being over the tile, so entering and leaving each need a repaint.
// The event still goes on to the base class for the button's own handling.
bool Tile::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

// Takes the place of the button's own drawing; the labels are child widgets and appear on top.
void Tile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Look::gold();
    fill.setAlphaF(0.13f);
    // Only a card that is not chosen reacts to the mouse, with a fill twice as strong; a chosen
    // one keeps its gold.
    if (!on_)
        fill = Look::ink(this, underMouse() ? 0.07 : 0.035);
    const qreal border = on_ ? 2 : 1;
    // The border is drawn inside the shape.
    const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(on_ ? Look::gold() : Look::ink(this, 0.1), border));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, 12, 12);
    // The keyboard's place: Space chooses the card that has it.
    if (hasFocus()) {
        painter.setPen(QPen(Look::focus(this), 2.5));
        painter.setBrush(Qt::NoBrush);
        // The ring is 2.5 wide at an inset of 1.5, so it reaches from 0.25 to 2.75 inside the edge
        // and covers the border.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
    }
}

Cards::Cards(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 4, 0, 4);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
}

void Cards::present(const CardGrid& grid) {
    QStringList ids;
    for (const Card& card : grid.cards)
        ids << card.id;
    // The order of the ids counts too: the same cards in another order build new tiles. Otherwise
    // the tiles stay, and with them the keyboard's place.
    if (ids != ids_ || grid.columns != columns_) {
        // Deleting a tile also takes it out of the layout and ends its connection; the list is
        // cleared at once so no dead pointer stays in it.
        qDeleteAll(tiles_);
        tiles_.clear();
        ids_ = ids;
        // At least one column, because the placing below divides by this number.
        columns_ = qMax(1, grid.columns);
        for (int i = 0; i < grid.cards.size(); ++i) {
            auto* tile = new Tile(this);
            const QString id = grid.cards[i].id;
            // Qt has already toggled the checkable button when this runs, so its state is put back
            // before the pick is reported.
            connect(tile, &QAbstractButton::clicked, this, [this, tile, id] {
                // The chosen card follows the settings, not the click.
                tile->setChecked(tile->isOn());
                onPick(id);
            });
            // Fills row by row: with three columns, the card at index 4 goes to row 1, column 1.
            grid_->addWidget(tile, i / columns_, i % columns_, Qt::AlignTop);
            tiles_ << tile;
        }
        for (int c = 0; c < columns_; ++c) {
            grid_->setColumnStretch(c, 1);
            grid_->setColumnMinimumWidth(c, 10);
        }
    }
    // The tiles stand in the order of the cards, so one index serves both. With no choice in the
    // grid, every tile is presented as not chosen.
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->present(grid.cards[i], grid.chosen && *grid.chosen == grid.cards[i].id);
}

} // namespace tuvela::ui
