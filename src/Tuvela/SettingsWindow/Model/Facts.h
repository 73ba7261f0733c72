#pragma once

#include "Assistant/BrainKind.h"
#include "Usage/Usage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tuvela {

// One privacy permission as the system answers now.
struct PermissionState {
    QString title;
    bool granted = false;
    QString unaskable; // what is missing where nothing here can ask for it; empty when asking helps
    bool operator==(const PermissionState&) const = default;
};

// What the last ssh check of another computer found.
struct HostAnswer {
    bool up = false;
    QString trouble; // why it does not answer, with the next step; empty when it does
    bool operator==(const HostAnswer&) const = default;
};

// Everything besides the settings that the tabs show. The application's part comes from its
// controller; the rest the window finds out itself (programs, keys, checks, the login entry).
struct Facts {
    // The application.
    bool hearsHere = false;  // the on-device recogniser is installed
    bool speaksHere = false; // the on-device voice is installed
    bool appleHere = false;  // the system recogniser exists on this computer
    QMap<QString, double> installing; // running installs by name ("parakeet", "supertonic")
    QMap<QString, QString> installFailed; // what the last install of a name failed with
    QString voiceNote;
    QString version;
    bool updating = false;
    QString updateNote;
    std::optional<QString> offered; // the version the updater offers
    bool hotKeyHeld = true;         // the hot key of the settings is ours
    bool reporting = false;
    QString recordsNote;
    QString computer; // this computer's name
    QString model;    // and its hardware model
    QList<Usage::Sum> today;
    QList<Usage::Sum> month;

    // This computer and its keychain.
    QString home;
    QMap<BrainKind, bool> installed; // the kind's program is found here
    QMap<QString, QString> keys;     // the stored key of each account
    QString keysTrouble;             // why no key can be kept now; empty when the store works

    // What the window's own checks found.
    QMap<BrainKind, bool> signedIn;
    QList<PermissionState> permissions;
    QMap<QString, HostAnswer> answers; // host to what its check found
    bool atLogin = false;
    bool atLoginPossible = true; // this program is an installed one, which may start at login

    bool isInstalled(BrainKind kind) const { return installed.value(kind, kind == BrainKind::openrouter); }
    QString key(const QString& account) const { return keys.value(account); }
};

} // namespace tuvela
