/*
 * Declares a page whose controls are public and made once by the constructor; refresh() changes
 * what they show, not which objects they are, so the pointers stay good for the life of the page.
 */
#pragma once

#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Fields.h"
#include "Tuvela/SettingsWindow/Form.h"
#include "Tuvela/SettingsWindow/Model/TalkTab.h"
#include "Tuvela/SettingsWindow/Page.h"

#include <QMap>

namespace tuvela::ui {

// "Розмова": the live services, or this computer's recogniser and voice.
class TalkPage : public Page {
public:
    explicit TalkPage(Context& context, QWidget* parent = nullptr);
    void refresh() override;
    const TalkView& shown() const { return shown_; }

    Cards* talks;
    QMap<QString, KeyRow*> keys; // by account
    PickerRow* liveVoice;
    SwitchRow* liveSpeaks;
    Section* hearing;
    Cards* recognizers;
    InstallRow* parakeet;
    LazyField* serverURL;
    LazyField* serverModel;
    PickerRow* language;
    Section* speaking;
    SwitchRow* speak;
    Cards* voiceKinds;
    InstallRow* supertonic;
    LazyField* region;
    PickerRow* voice;
    QPushButton* listen;
    QLabel* voiceNote;

private:
    Section* live_;
    // The view of the last refresh(), through which the pick handlers turn an index into a value.
    TalkView shown_;
};

} // namespace tuvela::ui
