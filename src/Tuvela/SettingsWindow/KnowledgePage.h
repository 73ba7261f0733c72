#pragma once

#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/KnowledgeTab.h"
#include "Tuvela/SettingsWindow/Page.h"

#include <QPlainTextEdit>

namespace tuvela::ui {

// One folder of notes: its symbol, its name and where it is, and a button that removes it.
class FolderLine : public QWidget {
public:
    explicit FolderLine(QWidget* parent = nullptr);
    std::function<void(const QString& path)> onRemove = [](const QString&) {};
    void present(const FolderRow& row);
    QPushButton* removeButton() const { return remove_; }
    const FolderRow& row() const { return row_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    FolderRow row_;
    QLabel* name_;
    QLabel* where_;
    QPushButton* remove_;
};

// The folders of one host, and the field that adds one there.
class HostFolders : public Section {
public:
    explicit HostFolders(const QString& host, QWidget* parent = nullptr);
    RowList* folders;
    AddField* add;
};

// "Знання": the folders of notes here and on each host, the two notebooks, the owner's rules.
class KnowledgePage : public Page {
public:
    explicit KnowledgePage(Context& context, QWidget* parent = nullptr);
    void refresh() override;
    const KnowledgeView& shown() const { return shown_; }

    RowList* here;
    QPushButton* choose;
    RowList* hosts;
    QPushButton* openCommands;
    QPushButton* openWays;
    QPlainTextEdit* rules;

    void remove(const QString& path);

private:
    void fill(RowList* list, const QList<FolderRow>& rows);

    Section* hereSection_;
    KnowledgeView shown_;
};

} // namespace tuvela::ui
