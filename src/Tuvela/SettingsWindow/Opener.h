#pragma once

#include "Tuvela/SettingsWindow/Links.h"
#include "Tuvela/SettingsWindow/Model/SettingsTab.h"
#include "Tuvela/SettingsWindow/SettingsWindow.h"

#include <QMetaObject>

#include <memory>
#include <optional>

namespace tuvela {

class Controller;

// The settings window's links to the application's controller: its settings, its published
// state as the facts, its actions, its keychain and its body's launcher for the notebooks.
SettingsLinks linksTo(Controller& controller);

// The application's one settings window: made when it is to be shown, kept while it is open,
// refreshed on every change of the controller, forgotten when it closes. Main thread only.
class SettingsOpener {
public:
    explicit SettingsOpener(Controller& controller);
    ~SettingsOpener();
    SettingsOpener(const SettingsOpener&) = delete;
    SettingsOpener& operator=(const SettingsOpener&) = delete;

    // Shows the window on the tab (on the tab it shows when none is asked for), in front, and
    // asks the updater for news on the side.
    void open(std::optional<SettingsTab> tab = std::nullopt);
    // The open window, if any.
    SettingsWindow* window() const { return window_.get(); }

private:
    Controller& controller_;
    std::unique_ptr<SettingsWindow> window_;
    QMetaObject::Connection changed_;
};

} // namespace tuvela
