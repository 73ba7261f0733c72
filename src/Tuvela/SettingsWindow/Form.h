#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

// The grouped form every tab is made of: sections with a header, rows with a label and their
// content, switches and pickers.
namespace tuvela::ui {

// Rows on a rounded plate, a thin line between each two that are shown.
class Plate : public QWidget {
public:
    explicit Plate(QWidget* parent = nullptr);
    void add(QWidget* row);
    bool hasShownRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* rows_;
};

// A section: an optional header (a title, with a symbol when given), then its rows. Rows added
// with `add` share plates; `addPlain` puts a row of its own between them, without a plate.
class Section : public QWidget {
public:
    explicit Section(const QString& title = {}, const QString& symbol = {}, QWidget* parent = nullptr);
    void add(QWidget* row);
    void addPlain(QWidget* row);
    void setTitle(const QString& title);
    // Hides the plates that show no row; call after rows were shown or hidden.
    void tidy();

private:
    QVBoxLayout* layout_;
    QLabel* title_ = nullptr;
    QList<Plate*> plates_;
    Plate* open_ = nullptr;
};

// Rows kept one per key, in the keys' order, updated in place: a row whose key goes is removed
// (after the event that removed it, since it may be handling its own click), a new key gets a
// new row. With `lines`, a thin line lies between each two rows.
class RowList : public QWidget {
public:
    explicit RowList(bool lines = true, int spacing = 0, QWidget* parent = nullptr);
    void sync(const QStringList& keys, const std::function<QWidget*(const QString&)>& make);
    QWidget* row(const QString& key) const { return rows_.value(key); }
    const QStringList& keys() const { return order_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    bool lines_;
    QMap<QString, QWidget*> rows_;
    QStringList order_;
};

// One form row: a label at the leading edge (when given), then its content.
class Row : public QWidget {
public:
    explicit Row(const QString& title = {}, QWidget* parent = nullptr);
    QHBoxLayout* line() const { return line_; }
    QLabel* label() const { return label_; }
    // Adds content after the label; `stretch` pushes what follows to the trailing edge.
    template <typename W>
    W* add(W* widget, int stretch = 0) {
        line_->addWidget(widget, stretch);
        return widget;
    }
    void addStretch() { line_->addStretch(1); }

private:
    QHBoxLayout* line_;
    QLabel* label_ = nullptr;
};

// An on-off switch in the product's gold.
class Toggle : public QAbstractButton {
public:
    explicit Toggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row with a switch at its trailing edge.
class SwitchRow : public Row {
public:
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);
    std::function<void(bool)> onFlip = [](bool) {};
    // Shows the state without telling `onFlip`.
    void setOn(bool on);
    Toggle* toggle() const { return toggle_; }

private:
    Toggle* toggle_;
};

// A row with a drop-down list; entries may stand under group headings. Tells the index of the
// chosen entry (headings not counted).
class PickerRow : public Row {
public:
    explicit PickerRow(const QString& title, QWidget* parent = nullptr);
    std::function<void(int)> onPick = [](int) {};
    // Rebuilds the list only when the entries changed, so an open list is not disturbed.
    void setEntries(const QStringList& titles, const QStringList& groups, int selected);
    QComboBox* box() const { return box_; }
    int selected() const;

private:
    QComboBox* box_;
    QStringList titles_, groups_;
    QList<int> rows_; // the combo row of each entry
};

} // namespace tuvela::ui
