/*
 * Lays out form rows and draws the plates, dividers and switches around them. A Section collects
 * rows on Plates, a RowList keeps a changing set of rows by key, and the Row types hold a label
 * with its control. Dividers are painted from the current row geometry, not stored as widgets, so
 * a change in what is shown needs a repaint. After rows are shown or hidden, Section::tidy() has
 * to run. Setting a control from code does not call its callback; only the user's action does.
 */
#include "Tuvela/SettingsWindow/Form.h"

#include "Tuvela/SettingsWindow/Look.h"

#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>

namespace tuvela::ui {

Plate::Plate(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(12, 2, 12, 2);
    rows_->setSpacing(0);
}

void Plate::add(QWidget* row) {
    row->setParent(this);
    rows_->addWidget(row);
}

// isHidden() tells whether the row itself was hidden. isVisible() would be false for every row of
// a hidden plate, and tidy() could then never bring that plate back.
bool Plate::hasShownRows() const {
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* row = rows_->itemAt(i)->widget(); row && !row->isHidden())
            return true;
    return false;
}

void Plate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one-pixel outline on pixel centres: at a width of 100 it runs
    // from 0.5 to 99.5 and is not cut at the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Look::ink(this, 0.09), 1));
    painter.setBrush(Look::ink(this, 0.035));
    painter.drawRoundedRect(frame, 10, 10);
    // A line under every shown row but the last.
    QList<QWidget*> shown;
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* row = rows_->itemAt(i)->widget(); row && !row->isHidden())
            shown << row;
    painter.setPen(QPen(Look::ink(this, 0.08), 1));
    for (int i = 0; i + 1 < shown.size(); ++i) {
        // bottom() is the row's last pixel line: a row at 2 with height 40 ends at 41, so the line
        // lies at 41.5, inside that row.
        const qreal y = shown[i]->geometry().bottom() + 0.5;
        painter.drawLine(QPointF(12, y), QPointF(width() - 12, y));
    }
}

Section::Section(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    // Without a title and a symbol there is no header and title_ stays null, so setTitle() does
    // nothing. A symbol alone still makes a label, which can get its text later.
    if (!title.isEmpty() || !symbol.isEmpty()) {
        auto* header = new QWidget(this);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(4, 0, 0, 0);
        line->setSpacing(6);
        if (!symbol.isEmpty())
            line->addWidget(Look::symbol(symbol, Look::ink(this, 0.85), 16, 0, header));
        title_ = new QLabel(title, header);
        title_->setFont(Look::font(14, QFont::DemiBold));
        line->addWidget(title_);
        line->addStretch(1);
        layout_->addWidget(header);
    }
}

void Section::setTitle(const QString& title) {
    if (title_ && title_->text() != title)
        title_->setText(title);
}

void Section::add(QWidget* row) {
    if (!open_) {
        open_ = new Plate(this);
        plates_ << open_;
        layout_->addWidget(open_);
    }
    open_->add(row);
}

// Closing the open plate makes the next add() start a new one below this row: add, add, addPlain,
// add gives two plates with the plain row between them.
void Section::addPlain(QWidget* row) {
    open_ = nullptr;
    row->setParent(this);
    layout_->addWidget(row);
}

void Section::tidy() {
    for (Plate* plate : plates_) {
        plate->setVisible(plate->hasShownRows());
        // The dividers depend on which rows are shown, so a plate that stays visible has to be
        // repainted too.
        plate->update();
    }
}

RowList::RowList(bool lines, int spacing, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), lines_(lines) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    setMinimumHeight(0);
}

// Drops rows whose keys are gone, makes rows for new keys, then puts all in order. `make` runs
// only for keys without a row and must return a widget; existing rows keep their state.
void RowList::sync(const QStringList& keys, const std::function<QWidget*(const QString&)>& make) {
    for (const QString& key : order_)
        if (!keys.contains(key)) {
            QWidget* gone = rows_.take(key);
            // The widget lives on until the event loop deletes it, so it is hidden and taken out
            // of the layout now.
            gone->hide();
            layout_->removeWidget(gone);
            gone->deleteLater();
        }
    order_.clear();
    // A repeated key counts once, at its first place: a, b, a gives a, b.
    for (const QString& key : keys) {
        if (order_.contains(key))
            continue;
        order_ << key;
        if (!rows_.contains(key)) {
            QWidget* row = make(key);
            row->setParent(this);
            rows_.insert(key, row);
        }
    }
    for (int i = 0; i < order_.size(); ++i) {
        QWidget* row = rows_.value(order_[i]);
        // Places before i are already right, so only misplaced rows move. From a, b, c to c, a, b
        // only c is moved, and a and b then stand where they should.
        if (layout_->indexOf(row) != i) {
            layout_->removeWidget(row);
            layout_->insertWidget(i, row);
        }
        // A child added to a parent already on screen stays hidden until it is shown.
        row->show();
    }
    // An empty list hides itself, so a plate holding only this list counts as having no shown
    // rows.
    setVisible(!order_.isEmpty());
    update();
}

void RowList::paintEvent(QPaintEvent*) {
    if (!lines_)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Look::ink(this, 0.08), 1));
    for (int i = 0; i + 1 < order_.size(); ++i) {
        const qreal y = rows_.value(order_[i])->geometry().bottom() + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

Row::Row(const QString& title, QWidget* parent) : QWidget(parent), line_(new QHBoxLayout(this)) {
    setMinimumHeight(40);
    line_->setContentsMargins(0, 6, 0, 6);
    line_->setSpacing(8);
    if (!title.isEmpty()) {
        label_ = new QLabel(title, this);
        label_->setFont(Look::font(13));
        line_->addWidget(label_);
    }
}

Toggle::Toggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void Toggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel margin leaves room for the outer half of the two-pixel focus ring.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Look::gold() : Look::ink(this, 0.2));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 38 by 22 the track is 20 high and the knob 16 wide; its left edge is at 3 when off and at
    // 19 when on.
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
    // The keyboard's place, as on the cards: Space flips the switch that has it.
    if (hasFocus()) {
        painter.setPen(QPen(Look::focus(this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

SwitchRow::SwitchRow(const QString& title, QWidget* parent) : Row(title, parent), toggle_(new Toggle(this)) {
    addStretch();
    add(toggle_);
    toggle_->setAccessibleName(title);
    // clicked comes from the user, not from setChecked(), so setOn() cannot set off onFlip.
    QObject::connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) { onFlip(on); });
}

void SwitchRow::setOn(bool on) {
    if (toggle_->isChecked() != on)
        toggle_->setChecked(on);
}

PickerRow::PickerRow(const QString& title, QWidget* parent) : Row(title, parent), box_(new QComboBox(this)) {
    addStretch();
    add(box_);
    box_->setFont(Look::font(13));
    box_->setAccessibleName(title);
    box_->setMinimumWidth(180);
    box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QObject::connect(box_, &QComboBox::activated, this, [this](int row) {
        // Combo rows include headings, so the row is turned back into an entry index; a heading is
        // not in rows_ and gives -1.
        const int entry = rows_.indexOf(row);
        if (entry >= 0)
            onPick(entry);
    });
}

// Titles A, B, C in groups G, G, H fill combo rows G, A, B, H, C, and rows_ becomes 1, 2, 4. A
// heading is added where a non-empty group differs from the one before, so entries of one group
// must stand together or its heading repeats.
void PickerRow::setEntries(const QStringList& titles, const QStringList& groups, int selected) {
    if (titles != titles_ || groups != groups_) {
        titles_ = titles;
        groups_ = groups;
        rows_.clear();
        QSignalBlocker quiet(box_);
        box_->clear();
        QString group;
        for (int i = 0; i < titles.size(); ++i) {
            const QString of = i < groups.size() ? groups[i] : QString();
            if (!of.isEmpty() && of != group) {
                box_->addItem(of);
                auto* model = qobject_cast<QStandardItemModel*>(box_->model());
                if (QStandardItem* item = model ? model->item(box_->count() - 1) : nullptr) {
                    // Without these flags the heading cannot be chosen by mouse or keyboard.
                    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
                    item->setFont(Look::font(11, QFont::DemiBold));
                }
            }
            group = of;
            rows_ << box_->count();
            box_->addItem(titles[i]);
        }
    }
    QSignalBlocker quiet(box_);
    // An index outside the entries clears the selection, and selected() then answers -1.
    box_->setCurrentIndex(selected >= 0 && selected < rows_.size() ? rows_[selected] : -1);
}

int PickerRow::selected() const { return rows_.indexOf(box_->currentIndex()); }

} // namespace tuvela::ui
