/*
 * Backs a settings window with plain memory, so tests can drive it and look at what it did.
 * links() builds the callbacks the window works through; they read and write the fields of the
 * Owner when they are called, so a test can change a field after the window is made and then
 * refresh it. Writes replace the settings and are also listed, while actions are just noted as
 * strings. The callbacks hold the Owner's address, so it must outlive the window and stay where it
 * is. find and type help tests reach widgets and enter text.
 */
#pragma once

#include "Tuvela/SettingsWindow/Links.h"
#include "Tuvela/SettingsWindow/SettingsWindow.h"

#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tuvela::test {

// What owns the window in these tests: settings and facts it hands out, every write and action
// it receives, keys kept in memory. Every outside service is replaced.
struct Owner {
    Settings settings;
    Facts facts;
    QMap<QString, QString> keys;
    QString keysTrouble;
    // When set, saveKey hands this text back and leaves the keys as they were.
    QString saveFailure;
    // Settings as written, oldest first; a write that changes nothing is listed too, so tests can
    // count writes.
    QList<Settings> writes;
    QStringList actions; // "keyChanged", "installParakeet", "sample", "open /path", "link URL", ...
    QStringList chosen;  // what the folder dialog picks
    QList<PermissionState> permissions{{"Керування комп'ютером", true},
                                  {"Бачити екран", true},
                                  {"Контакти", false},
                                  {"Мікрофон", false}};
    // Captures nothing, so the coroutine has no closure to outlive. A test that needs another
    // answer assigns its own function.
    std::function<QCoro::Task<HostAnswer>(QString, Cancel)> hostCheck = [](QString, Cancel) -> QCoro::Task<HostAnswer> {
        co_return HostAnswer{};
    };
    std::function<bool(BrainKind)> installed = [](BrainKind kind) { return kind != BrainKind::gemini; };
    SignIns::Probe signIn = [](BrainKind) -> QCoro::Task<bool> { co_return true; };
    // Removes itself with its contents when the last holder lets go, so an autostart file written
    // in a test doesn't stay behind.
    std::shared_ptr<QTemporaryDir> folder = std::make_shared<QTemporaryDir>();
    // Built from `folder`, which must stay declared above it: members are initialized in the order
    // of their declaration.
    QString autostartFile = folder->path() + "/autostart/tuvela.desktop";
    std::optional<QString> autostartProgram = QStringLiteral("/opt/Tuvela.app/bin/tuvela"); // none: a build tree
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    SettingsLinks links() {
        SettingsLinks links;
        links.settings = [this] { return settings; };
        // Notes the write first and then makes it the current settings, so the next call of
        // links.settings returns what the window has just written.
        links.write = [this](const Settings& s) {
            writes << s;
            settings = s;
        };
        links.facts = [this] { return facts; };
        // An account without a key gives an empty string, and nothing is inserted by asking.
        links.key = [this](const QString& account) { return keys.value(account); };
        // There is no co_await inside, so the work is done by the time the call returns. Tests can
        // therefore check the keys right after pressing Return, without spinning the event loop.
        links.saveKey = [this](QString account, QString value) -> QCoro::Task<QString> {
            if (!saveFailure.isEmpty())
                co_return QString(saveFailure); // a copy: the promise takes what it is given
            // A value of blanks removes the account instead of storing an empty key; other values
            // are stored without the blanks around them.
            if (value.trimmed().isEmpty())
                keys.remove(account);
            else
                keys.insert(account, value.trimmed());
            co_return QString();
        };
        links.keysTrouble = [this] { return keysTrouble; };
        links.keyChanged = [this] { actions << "keyChanged"; };
        links.installParakeet = [this] { actions << "installParakeet"; };
        links.installSupertonic = [this] { actions << "installSupertonic"; };
        links.removeSupertonic = [this] { actions << "removeSupertonic"; };
        links.sample = [this] { actions << "sample"; };
        // Goes through the field on each call rather than copying the function, so one assigned
        // after links() still takes effect. The same holds for signIn and hostCheck.
        links.installed = [this](BrainKind kind) { return installed(kind); };
        links.signIn = [this](BrainKind kind) { return signIn(kind); };
        links.chooseFolders = [this] { return chosen; };
        links.open = [this](const QString& path) { actions << "open " + path; };
        links.openLink = [this](const QString& url) { actions << "link " + url; };
        links.permissions = [this] { return permissions; };
        links.ask = [this](const QString& title) { actions << "ask " + title; };
        links.readContacts = [this] { actions << "readContacts"; };
        links.hostCheck = [this](QString host, Cancel cancel) { return hostCheck(std::move(host), std::move(cancel)); };
        links.update = [this] { actions << "update"; };
        links.sendReport = [this] { actions << "sendReport"; };
        links.autostart = [this] { return Autostart(autostartProgram, autostartFile); };
        // The pointer itself is copied here: moving this clock reaches the window, but a new clock
        // put into the field later does not.
        links.clock = clock;
        return links;
    }
};

// Finds the one visible child of a type whose text (or accessible name) is `text`.
template <typename W>
W* find(QWidget* root, const QString& text) {
    for (W* widget : root->findChildren<W*>()) {
        QString shown;
        if constexpr (std::is_base_of_v<QAbstractButton, W>)
            shown = widget->text();
        else if constexpr (std::is_base_of_v<QLabel, W>)
            shown = widget->text();
        // For types other than buttons and labels `shown` stays empty, and the accessible name has
        // to match. Visibility is judged relative to `root`, so widgets on a hidden tab are passed
        // over when `root` is the window, even if their text fits.
        if ((shown == text || widget->accessibleName() == text) && widget->isVisibleTo(root))
            return widget;
    }
    // Nothing fits: callers have to check before they use the result.
    return nullptr;
}

// Types at the cursor like a person would, so text already in the field stays unless the caller
// has selected it first; a selection is replaced.
inline void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

} // namespace tuvela::test
