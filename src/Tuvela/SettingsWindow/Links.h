#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/Autostart.h"
#include "Tuvela/SettingsWindow/Model/Facts.h"
#include "Tuvela/SettingsWindow/Model/SignIns.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tuvela {

// What the settings window reads and asks of its owner: the settings and the application's
// facts, every action the tabs start, and the outside services. The owner fills what it has;
// the rest keeps a default: the keychain, the brain catalogue's probes, the ssh check, the
// folder dialog, the autostart entry, the desktop's handler for links.
struct SettingsLinks {
    // The settings as they are now, and a whole new copy to save and act on.
    std::function<Settings()> settings = [] { return Settings{}; };
    std::function<void(const Settings&)> write = [](const Settings&) {};
    // The application's part of the facts (installs, voices, updater, records, usage).
    std::function<Facts()> facts = [] { return Facts{}; };

    // Keys: the stored key of an account; storing one (the empty text, or why it failed, when it
    // lands: it never holds up the window); why no key can be kept now (empty while the store
    // works); and what follows a saved key.
    std::function<QString(const QString& account)> key;
    std::function<QCoro::Task<QString>(QString account, QString value)> saveKey;
    std::function<QString()> keysTrouble;
    std::function<void()> keyChanged = [] {};

    // The talk tab.
    std::function<void()> installParakeet = [] {};
    std::function<void()> installSupertonic = [] {};
    std::function<void()> removeSupertonic = [] {};
    // Empties the voice's note, stops speaking and reads the sample with the chosen voice.
    std::function<void()> sample = [] {};

    // The work tab: which programs are here and whether the owner is signed in to them.
    std::function<bool(BrainKind)> installed;
    SignIns::Probe signIn;

    // The knowledge tab: folders picked in a dialog (none when it was dismissed), and a notebook
    // opened in the desktop's editor.
    std::function<QStringList()> chooseFolders;
    std::function<void(const QString& path)> open = [](const QString&) {};
    std::function<QString()> commands; // the commands notebook's path, made when missing
    std::function<QString()> ways;     // the ways notebook's path, made when missing

    // Web pages where keys are made.
    std::function<void(const QString& url)> openLink;

    // The access tab.
    std::function<QList<PermissionState>()> permissions = [] { return QList<PermissionState>{}; };
    std::function<void(const QString& title)> ask = [](const QString&) {};
    std::function<void()> readContacts = [] {};
    std::function<QCoro::Task<HostAnswer>(QString host, Cancel cancel)> hostCheck;

    // The general tab.
    std::function<void()> update = [] {};
    std::function<void()> sendReport = [] {};
    std::function<Autostart()> autostart;

    std::shared_ptr<Clock> clock = Clock::system();
};

} // namespace tuvela
