#pragma once

#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/AccessTab.h"
#include "Tuvela/SettingsWindow/Model/Checks.h"
#include "Tuvela/SettingsWindow/Model/Poll.h"
#include "Tuvela/SettingsWindow/Page.h"

namespace tuvela::ui {

// One permission: granted, a button that asks for it, or what is missing.
class PermissionLine : public Row {
public:
    explicit PermissionLine(const QString& title, QWidget* parent = nullptr);
    std::function<void()> onAsk = [] {};
    void present(const PermissionRow& row);
    QPushButton* askButton() const { return ask_; }
    QLabel* grantedMark() const { return granted_; }
    QLabel* note() const { return note_; }

private:
    QLabel* granted_;
    QPushButton* ask_;
    QLabel* note_;
};

// One other computer: its name to edit, whether it answered, a button that removes it, and
// under them why it does not answer.
class HostLine : public QWidget {
public:
    explicit HostLine(const QString& host, QWidget* parent = nullptr);
    LazyField* name;
    QLabel* answer;
    QPushButton* remove;
    QLabel* why;
    void present(const AccessView::Host& host);
};

// "Доступи": the privacy permissions, polled every 2 s while shown, and the other computers,
// each checked over ssh while shown.
class AccessPage : public Page {
public:
    explicit AccessPage(Context& context, QWidget* parent = nullptr);
    void refresh() override;
    void activate() override;
    void deactivate() override;
    const AccessView& shown() const { return shown_; }
    bool isPolling() const { return poll_.isRunning(); }
    bool isChecking() const { return !checks_.isIdle(); }

    RowList* permissions;
    RowList* hosts;
    AddField* add;
    QLabel* refused;

private:
    void tick();
    bool accepted(const AccessTab::Edit& edit);

    Section* allowedSection_;
    Section* hostsSection_;
    QList<PermissionState> allowed_;
    QMap<QString, HostAnswer> answers_;
    Checks<QString, HostAnswer> checks_;
    Poll poll_;
    bool active_ = false;
    AccessView shown_;
};

} // namespace tuvela::ui
