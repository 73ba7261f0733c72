#pragma once

#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/GeneralTab.h"
#include "Tuvela/SettingsWindow/Page.h"

#include <QPushButton>

namespace tuvela::ui {

// "Загальні": the version and the update, the report, the records, the hot key and starting
// with the session.
class GeneralPage : public Page {
public:
    explicit GeneralPage(Context& context, QWidget* parent = nullptr);
    void refresh() override;
    void activate() override;
    const GeneralView& shown() const { return shown_; }

    Row* version;
    QPushButton* update;
    QLabel* updateNote;
    QPushButton* report;
    PickerRow* records;
    Row* thisComputer;
    QLabel* computer;
    QLabel* recordsNote;
    PickerRow* hotKey;
    QLabel* hotKeyTaken;
    SwitchRow* atLogin;
    QLabel* atLoginNote;

private:
    Section* about_;
    Section* records_;
    Section* start_;
    bool atLogin_ = false;
    bool atLoginPossible_ = true;
    GeneralView shown_;
};

} // namespace tuvela::ui
