/*
 * Edits single text values, list entries and keys in form rows, and shows a model's install state.
 * A typed draft stays apart from the value last handed in, and each edit rechecks which button or
 * mark to show. Drafts leave through callbacks on Return or a click, and the callback's answer
 * decides whether the draft is settled, emptied or kept. Saving a key is the only asynchronous
 * path: save() starts it, land() waits, and landed() shows the outcome.
 */
#include "Tuvela/SettingsWindow/Fields.h"

#include "Tuvela/SettingsWindow/Look.h"

#include <QPointer>
#include <QProgressBar>

namespace tuvela::ui {

namespace {

QLineEdit* lineEdit(const QString& hint, const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(hint);
    edit->setFont(Look::font(13));
    edit->setAccessibleName(name);
    edit->setMinimumWidth(120);
    return edit;
}

// The save runs on by itself; the field is told only while it is there.
QCoro::Task<void> land(QPointer<KeyField> field, QCoro::Task<QString> saving, QString value,
                       void (KeyField::*landed)(const QString&, const QString&)) {
    // The parameters are taken by value so that they live in the coroutine while it waits;
    // references into save() would dangle by then.
    const QString failure = co_await std::move(saving);
    // The QPointer turns null if the field was destroyed during the wait, and the outcome is then
    // dropped.
    if (field)
        (field.data()->*landed)(value, failure);
}

} // namespace

LazyField::LazyField(const QString& title, const QString& hint, QWidget* parent)
    : Row(title, parent), edit_(lineEdit(hint, title, this)), save_(Look::prominent(QStringLiteral("Зберегти"), this)) {
    add(edit_, 1);
    add(save_);
    save_->hide();
    // textEdited comes only from the user's typing, not from setText(), so setValue() and reveal()
    // call tidy() themselves.
    connect(edit_, &QLineEdit::textEdited, this, [this] { tidy(); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { commit(); });
    connect(save_, &QPushButton::clicked, this, [this] { commit(); });
}

// Text being typed is left alone; only the comparison behind the button changes. When the field is
// about to appear, call this before reveal(true), which copies value_ into the edit.
void LazyField::setValue(const QString& value) {
    value_ = value;
    tidy();
}

void LazyField::reveal(bool shown) {
    // Repeated reveal(true) calls on a field already shown keep the draft. revealed_ covers the
    // first call, when the row may not count as hidden although its text was never loaded. The
    // test has to come before setVisible(), which changes isHidden().
    if (shown && (isHidden() || !revealed_))
        edit_->setText(value_);
    revealed_ = revealed_ || shown;
    setVisible(shown);
    tidy();
}

void LazyField::commit() {
    // Exactly as typed: blanks around the text are kept.
    const QString draft = edit_->text();
    // Once the draft is taken it becomes the value here, without waiting for setValue(). After a
    // refusal the old value stays, so the draft still counts as different. Return gets here even
    // with unchanged text, so the callback must cope with that.
    if (onCommit(draft))
        value_ = draft;
    tidy();
}

void LazyField::tidy() { save_->setVisible(Fields::offersSave(edit_->text(), value_)); }

AddField::AddField(const QString& title, const QString& hint, QWidget* parent)
    : Row(title, parent), edit_(lineEdit(hint, title, this)), add_(Look::prominent(QStringLiteral("Додати"), this)) {
    add(edit_, 1);
    add(add_);
    add_->hide();
    // textChanged also fires for the clear() in done(), so the button is rechecked after an entry
    // was taken; textEdited would miss that.
    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { add_->setVisible(!Fields::entry(text).isEmpty()); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { done(); });
    connect(add_, &QPushButton::clicked, this, [this] { done(); });
}

// Applies the same Fields::entry() test as the button's visibility, so Return on a field without a
// usable entry does nothing and onAdd gets only non-empty text.
void AddField::done() {
    const QString entry = Fields::entry(edit_->text());
    if (entry.isEmpty())
        return;
    if (onAdd(entry))
        edit_->clear();
}

KeyField::KeyField(QString account, QWidget* parent)
    : QWidget(parent), account_(std::move(account)), edit_(new QLineEdit(this)),
      save_(Look::prominent(QStringLiteral("Зберегти"), this)), saved_(new QWidget(this)), trouble_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setPlaceholderText(QStringLiteral("Встав сюди"));
    edit_->setFont(Look::font(13));
    edit_->setAccessibleName(QStringLiteral("Ключ"));
    // Never offered to other programs as text.
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    edit_->setAttribute(Qt::WA_InputMethodEnabled, false);
    line->addWidget(edit_, 1);
    line->addWidget(save_);
    auto* mark = new QHBoxLayout(saved_);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(3);
    mark->addWidget(Look::symbol(QStringLiteral("checkmark.circle.fill"), Look::green(), 14, 0, saved_));
    auto* word = Look::text(QStringLiteral("Збережено"), 13, saved_);
    Look::colour(word, Look::green());
    mark->addWidget(word);
    saved_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(saved_);
    column->addLayout(line);
    trouble_->setFont(Look::font(11));
    trouble_->setWordWrap(true);
    Look::colour(trouble_, Look::orange());
    column->addWidget(trouble_);
    // All three stay hidden until the first apply() decides which of them to show.
    save_->hide();
    saved_->hide();
    trouble_->hide();

    // Only typing makes a draft; the setText() in apply() does not come through here. An unset
    // draft_ means nothing was typed, while an empty string is a draft too: the user erased the
    // text.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_ = text;
        apply(keyField(stored_, draft_, failure_.isEmpty() ? troubleText_ : failure_));
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
}

// Replaces only what the store reports. The draft stays, and a failure of the last save keeps
// precedence over the store's trouble until a later save succeeds.
void KeyField::present(const QString& stored, const QString& trouble) {
    stored_ = stored;
    troubleText_ = trouble;
    apply(keyField(stored_, draft_, failure_.isEmpty() ? troubleText_ : failure_));
}

void KeyField::save() {
    // The disabled button does not stop Return, so saving_ is what keeps a second save from
    // starting while one runs.
    if (!draft_ || saving_)
        return;
    // Set before land() is called: a save that finishes without waiting runs landed() inside that
    // call, and setting the flag afterwards would leave the field locked.
    saving_ = true;
    save_->setEnabled(false);
    // A copy, because draft_ may change while the save runs; landed() compares the two.
    const QString value = *draft_;
    land(QPointer<KeyField>(this), onSave(account_, value), value, &KeyField::landed);
}

// With "abc" sent and "abcd" typed meanwhile, the draft differs from the saved value and stays
// unsaved in the field. stored_ is not changed here: it changes only through present(), and
// onSaved comes last so that the owner can call it then.
void KeyField::landed(const QString& value, const QString& failure) {
    saving_ = false;
    save_->setEnabled(true);
    failure_ = failure;
    // A failed save keeps the typed text, so nothing is lost; so does one typed meanwhile.
    if (failure.isEmpty() && draft_ == value)
        draft_.reset();
    apply(keyField(stored_, draft_, failure_.isEmpty() ? troubleText_ : failure_));
    onSaved(failure.isEmpty());
}

void KeyField::apply(const tuvela::KeyField& field) {
    // setText() moves the cursor to the end and drops the undo history, so equal text is not set
    // again while someone types in the middle.
    if (edit_->text() != field.shown)
        edit_->setText(field.shown);
    save_->setVisible(field.trailer == tuvela::KeyField::Trailer::save);
    saved_->setVisible(field.trailer == tuvela::KeyField::Trailer::saved);
    trouble_->setText(field.trouble);
    trouble_->setVisible(!field.trouble.isEmpty());
}

KeyRow::KeyRow(const QString& account, QWidget* parent)
    : Row(QStringLiteral("Ключ"), parent), field_(new KeyField(account, this)), take_(Look::link(QStringLiteral("Взяти"), this)) {
    // The trouble text can wrap below the edit and make the row taller. Top alignment keeps the
    // label and the link beside the edit instead of centring them on the whole height.
    line()->setAlignment(label(), Qt::AlignTop);
    label()->setContentsMargins(0, 4, 0, 0);
    add(field_, 1);
    add(take_);
    line()->setAlignment(take_, Qt::AlignTop);
    take_->hide();
    connect(take_, &QPushButton::clicked, this, [this] { onTake(url_); });
}

void KeyRow::setPage(const QString& url) {
    url_ = url;
    take_->setVisible(!url.isEmpty());
}

// The title starts as one blank, not empty: Row makes no label for an empty title, and present()
// uses label() without a null check.
InstallRow::InstallRow(QWidget* parent)
    : Row(QString(QLatin1Char(' ')), parent), install_(Look::prominent(QString(), this)),
      failure_(Look::text({}, 11, this)), progress_(new QWidget(this)),
      bar_(new QProgressBar(progress_)), percent_(new QLabel(progress_)), installed_(new QWidget(this)),
      remove_(new QPushButton(QStringLiteral("Прибрати"), installed_)) {
    addStretch();
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Look::colour(failure_, Look::red());
    failure_->hide();
    add(failure_);
    add(install_);
    auto* progress = new QHBoxLayout(progress_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    // The bar counts in thousandths, matching the factor in present().
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(150);
    bar_->setFixedHeight(6);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(0,0,0,30); border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                            .arg(Look::gold().name()));
    progress->addWidget(bar_);
    percent_->setFont(Look::digits(13));
    // A fixed width keeps the bar from shifting as the number gains digits.
    percent_->setFixedWidth(40);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Look::colour(percent_, Look::secondary(this));
    progress->addWidget(percent_);
    add(progress_);
    auto* done = new QHBoxLayout(installed_);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(4);
    done->addWidget(Look::symbol(QStringLiteral("checkmark.circle.fill"), Look::green(), 14, 0, installed_));
    auto* word = Look::text(QStringLiteral("Встановлено"), 13, installed_);
    Look::colour(word, Look::green());
    done->addWidget(word);
    done->addSpacing(6);
    remove_->setFont(Look::font(13));
    done->addWidget(remove_);
    add(installed_);
    connect(install_, &QPushButton::clicked, this, [this] { onInstall(); });
    connect(remove_, &QPushButton::clicked, this, [this] { onRemove(); });
}

void InstallRow::present(const tuvela::InstallRow& row) {
    if (label()->text() != row.title)
        label()->setText(row.title);
    // The button that started a download goes while it runs: the keyboard stays in this row, so
    // the page does not scroll to wherever focus would go next.
    if (install_->hasFocus() && row.shows != tuvela::InstallRow::Shows::offer)
        setFocus(Qt::OtherFocusReason);
    // Hiding a focused widget makes Qt pass the focus on, so this must follow the focus change
    // above.
    install_->setVisible(row.shows == tuvela::InstallRow::Shows::offer);
    install_->setText(row.offer);
    failure_->setText(row.failure);
    failure_->setVisible(!row.failure.isEmpty());
    progress_->setVisible(row.shows == tuvela::InstallRow::Shows::progress);
    // The cast cuts off the fraction: a part of 0.4567 becomes 456 of 1000.
    bar_->setValue(static_cast<int>(row.part * 1000));
    percent_->setText(row.percent);
    installed_->setVisible(row.shows == tuvela::InstallRow::Shows::installed);
    // The button is a child of installed_, so it can be seen only while that mark is shown as
    // well.
    remove_->setVisible(row.removable);
}

} // namespace tuvela::ui
