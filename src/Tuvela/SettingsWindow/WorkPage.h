#pragma once

#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/SignIns.h"
#include "Tuvela/SettingsWindow/Model/WorkTab.h"
#include "Tuvela/SettingsWindow/Page.h"

namespace tuvela::ui {

// "Робота": the brain, its model and effort, and where it runs. While shown it asks every
// installed program at once whether the owner is signed in.
class WorkPage : public Page {
public:
    explicit WorkPage(Context& context, QWidget* parent = nullptr);
    void refresh() override;
    void activate() override;
    void deactivate() override;
    const WorkView& shown() const { return shown_; }
    const QMap<BrainKind, bool>& signedIn() const { return signedIn_; }

    Cards* brains;
    KeyRow* key;
    PickerRow* model;
    AddField* otherModel;
    PickerRow* effort;
    PickerRow* host;

private:
    Section* who_;
    Section* how_;
    SignIns signIns_;
    QMap<BrainKind, bool> signedIn_;
    WorkView shown_;
};

} // namespace tuvela::ui
