/*
 * Shows token counts in two tables of the same kind, one for today and one for the month.
 * UsagePage::refresh() makes a view from the facts, decides which parts are visible and hands each
 * table its lines; a table rebuilds its labels only when the lines differ from those it holds.
 */
#include "Tuvela/SettingsWindow/UsagePage.h"

#include "Tuvela/SettingsWindow/Look.h"

namespace tuvela::ui {

UsageTable::UsageTable(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 8, 0, 8);
    grid_->setHorizontalSpacing(18);
    grid_->setVerticalSpacing(7);
    grid_->setColumnStretch(0, 1);
}

void UsageTable::present(const QList<UsageLine>& lines) {
    // made_ is needed for the first call: an empty list equals the initial lines_, and without the
    // flag the header would not be built.
    if (made_ && lines == lines_)
        return;
    made_ = true;
    lines_ = lines;
    // takeAt() hands over the layout item but not its widget, so both are deleted; it returns null
    // once the grid is empty.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList header{QString(), QStringLiteral("вхідні"), QStringLiteral("з них із пам'яті"),
                             QStringLiteral("вихідні")};
    for (int c = 0; c < header.size(); ++c) {
        auto* label = Look::text(header[c], 11, this);
        Look::colour(label, Look::secondary(this));
        grid_->addWidget(label, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    for (int r = 0; r < lines.size(); ++r) {
        const UsageLine& line = lines[r];
        const QStringList cells{line.model, line.taken, line.cached, line.given};
        for (int c = 0; c < cells.size(); ++c) {
            auto* label = new QLabel(cells[c], this);
            label->setFont(Look::digits(13));
            if (c == 2)
                Look::colour(label, Look::secondary(this));
            // Row 0 holds the header, so line r goes to row r + 1.
            grid_->addWidget(label, r + 1, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        }
    }
}

QList<QStringList> UsageTable::cells() const {
    QList<QStringList> rows(grid_->rowCount());
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c) {
            QLayoutItem* item = grid_->itemAtPosition(r, c);
            // A place without a label gives an empty text, so each row has as many cells as the
            // grid has columns.
            auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            rows[r] << (label ? label->text() : QString());
        }
    return rows;
}

UsagePage::UsagePage(Context& context, QWidget* parent) : Page(context, parent) {
    nothing = section(Look::text(QStringLiteral("Ще нічого не витрачено"), 13));
    Look::colour(nothing, Look::secondary(nothing));
    nothing->setAlignment(Qt::AlignCenter);
    today = section(new Section(QStringLiteral("Токени сьогодні")));
    todayTable = new UsageTable;
    today->add(todayTable);
    month = section(new Section(QStringLiteral("Токени за 30 днів")));
    monthTable = new UsageTable;
    month->add(monthTable);
}

void UsagePage::refresh() {
    const UsageView view = UsageTab::view(context_.facts());
    nothing->setVisible(view.nothing);
    // Today's table needs lines of its own: with use this month but none today, only the month is
    // shown.
    today->setVisible(!view.nothing && !view.today.isEmpty());
    month->setVisible(!view.nothing);
    todayTable->present(view.today);
    monthTable->present(view.month);
}

} // namespace tuvela::ui
