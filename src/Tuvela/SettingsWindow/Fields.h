#pragma once

#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/Parts.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tuvela::ui {

// A text setting edited in a draft and written only on Return or "Зберегти". The draft lives
// while the field is shown: a field hidden by the form and shown again starts from the value.
class LazyField : public Row {
public:
    LazyField(const QString& title, const QString& hint, QWidget* parent = nullptr);
    // Receives the draft as typed; answers whether it was taken (a refused draft stays).
    std::function<bool(const QString&)> onCommit = [](const QString&) { return true; };
    // The committed text; the draft follows it only when the field (re)appears.
    void setValue(const QString& value);
    // Shown or hidden by the form: appearing again starts a new draft.
    void reveal(bool shown);
    QLineEdit* edit() const { return edit_; }
    QPushButton* saveButton() const { return save_; }

private:
    void commit();
    void tidy();

    QLineEdit* edit_;
    QPushButton* save_;
    QString value_;
    bool revealed_ = false;
};

// A new entry for a list, handed over trimmed on Return or "Додати", then emptied.
class AddField : public Row {
public:
    AddField(const QString& title, const QString& hint, QWidget* parent = nullptr);
    // Answers whether the entry was taken; a refused one stays in the field.
    std::function<bool(const QString&)> onAdd = [](const QString&) { return true; };
    void done();
    QLineEdit* edit() const { return edit_; }
    QPushButton* addButton() const { return add_; }

private:
    QLineEdit* edit_;
    QPushButton* add_;
};

// A masked field bound to one keychain account: its unsaved text, "Зберегти" while that differs
// from the stored key, "Збережено" once a key is stored, and what keeps keys from being kept.
// A save takes its time (the keychain may wait for an unlock): meanwhile the field stays as it
// is with its button off, and shows the outcome when it lands.
class KeyField : public QWidget {
public:
    explicit KeyField(QString account, QWidget* parent = nullptr);
    const QString& account() const { return account_; }
    // Stores the text in the keychain; answers the empty text, or why it could not.
    std::function<QCoro::Task<QString>(const QString& account, const QString& text)> onSave =
        [](const QString&, const QString&) -> QCoro::Task<QString> { co_return QString(); };
    // After every save, whether it went through.
    std::function<void(bool)> onSaved = [](bool) {};
    void present(const QString& stored, const QString& trouble);
    void save();
    const std::optional<QString>& draft() const { return draft_; }
    QLineEdit* edit() const { return edit_; }
    QPushButton* saveButton() const { return save_; }
    QWidget* savedMark() const { return saved_; }
    QLabel* troubleLabel() const { return trouble_; }

private:
    void apply(const tuvela::KeyField& field);
    void landed(const QString& value, const QString& failure);

    QString account_;
    QLineEdit* edit_;
    QPushButton* save_;
    QWidget* saved_;
    QLabel* trouble_;
    std::optional<QString> draft_;
    QString stored_;
    QString troubleText_;  // from the store
    QString failure_;      // of the last save
    bool saving_ = false;
};

// The row "Ключ": one key field, and a link "Взяти" to where such keys are made when there is
// such a page.
class KeyRow : public Row {
public:
    explicit KeyRow(const QString& account, QWidget* parent = nullptr);
    std::function<void(const QString& url)> onTake = [](const QString&) {};
    void setPage(const QString& url);
    KeyField* field() const { return field_; }
    QPushButton* take() const { return take_; }

private:
    KeyField* field_;
    QPushButton* take_;
    QString url_;
};

// The download of an on-device model: its button, its progress, or its installed mark.
class InstallRow : public Row {
public:
    explicit InstallRow(QWidget* parent = nullptr);
    std::function<void()> onInstall = [] {};
    std::function<void()> onRemove = [] {};
    void present(const tuvela::InstallRow& row);
    QPushButton* installButton() const { return install_; }
    QPushButton* removeButton() const { return remove_; }
    QWidget* progress() const { return progress_; }
    QLabel* percent() const { return percent_; }
    QWidget* installed() const { return installed_; }
    QLabel* failure() const { return failure_; }

private:
    QPushButton* install_;
    QLabel* failure_;
    QWidget* progress_;
    QProgressBar* bar_;
    QLabel* percent_;
    QWidget* installed_;
    QPushButton* remove_;
};

} // namespace tuvela::ui
