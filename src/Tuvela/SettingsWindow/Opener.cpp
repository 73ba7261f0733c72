/*
 * Connects the settings window to the controller and manages the window's life. linksTo packs the
 * controller's state and actions into closures; those that need the controller hold it by QPointer
 * and do nothing, or give empty values, once it is gone. SettingsOpener::open builds the window
 * from these links, reuses it while it is open and drops it after it closes. Controller tasks that
 * have to be awaited run through detach.
 */
#include "Tuvela/SettingsWindow/Opener.h"

#include "Kernel/Job.h"
#include "SpeechInput/speaking/Voice.h"
#include "Tuvela/Core/Controller.h"
#include "SpeechInput/hearing/AppleSpeech.h"
#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Records.h"
#include "Tuvela/SettingsWindow/Model/TalkTab.h"
#include "Updates/Updater.h"

#include <QPointer>

namespace tuvela {

namespace {

// Runs a controller's task to its end on its own; nothing when the controller is gone.
void detach(QPointer<Controller> c, std::function<QCoro::Task<void>(Controller&)> task) {
    if (!c)
        return;
    Job<>::start([c, task](Cancel) -> QCoro::Task<void> {
        // The pointer is checked again when the body runs, whenever the job starts it; the task
        // itself then works with a plain reference.
        if (c)
            co_await task(*c);
    });
}

} // namespace

SettingsLinks linksTo(Controller& controller) {
    QPointer<Controller> c(&controller);
    const ControllerParts& parts = controller.parts();
    Keychain* keychain = parts.keychain;
    SettingsLinks links;
    links.clock = parts.clock;
    links.settings = [c] { return c ? c->settings() : Settings{}; };
    links.write = [c](const Settings& settings) {
        if (c)
            c->setSettings(settings);
    };
    links.facts = [c] {
        Facts facts;
        if (!c)
            return facts;
        facts.hearsHere = c->hearsHere();
        facts.speaksHere = c->speaksHere();
        facts.appleHere = AppleSpeech::availableHere();
        facts.installing = c->installing();
        facts.installFailed = c->installFailures();
        facts.voiceNote = c->voiceNote();
        facts.version = Controller::version();
        facts.updating = c->updating();
        facts.updateNote = c->updateNote();
        facts.hotKeyHeld = c->hotKeyHeld();
        if (const auto offer = c->updater().offer())
            facts.offered = offer->version();
        facts.reporting = c->reporting();
        facts.recordsNote = c->recordsNote();
        facts.computer = Records::computer();
        facts.model = Records::model();
        // One clock reading serves both sums, so the 1-day and the 30-day figures end at the same
        // moment.
        const QDateTime now = c->parts().clock->wall();
        facts.today = c->usage().models(1, now);
        facts.month = c->usage().models(30, now);
        return facts;
    };
    // Without a keychain these three links stay unset and Context fills in its own fallbacks. The
    // closures hold a raw pointer, so the keychain must outlive the links.
    if (keychain) {
        // The keys as the controller read them at its start, at once.
        links.key = [keychain](const QString& account) { return keychain->keyNow(account); };
        links.saveKey = [keychain](QString account, QString value) { return keychain->set(account, value); };
        links.keysTrouble = [keychain] { return keychain->trouble(); };
    }
    links.keyChanged = [c] {
        if (c)
            c->keyChanged();
    };
    links.installParakeet = [c] {
        if (c)
            c->installParakeet();
    };
    links.installSupertonic = [c] {
        if (c)
            c->installSupertonic();
    };
    links.removeSupertonic = [c] {
        if (c)
            c->removeSupertonic();
    };
    links.sample = [c] {
        if (!c)
            return;
        // The old note goes first, so that a note seen afterwards belongs to this sample. stop has
        // to precede say, or it would cut off the sample itself.
        c->clearVoiceNote();
        c->voice().stop();
        c->voice().say(TalkTab::sample, c->voiceChoice());
    };
    links.installed = parts.installed;
    links.signIn = parts.signedIn;
    // Both notebooks are copied, so their links work without the controller. create runs before
    // the url is handed out, so that there is something to open.
    const Playbook commands = parts.commands;
    const WaysFile ways = parts.ways;
    links.commands = [commands] {
        commands.create();
        return commands.url;
    };
    links.ways = [ways] {
        ways.create();
        return ways.url;
    };
    // The body's launcher: files to the desktop's handler for them (the editor for notes), links
    // to the browser.
    auto open = [c](const QString& target) {
        detach(c, [target](Controller& controller) -> QCoro::Task<void> {
            QCoro::Task<QString> opening = controller.mac().open(target);
            (void)co_await std::move(opening);
        });
    };
    links.open = open;
    links.openLink = open;
    links.permissions = [c] {
        QList<PermissionState> states;
        if (c)
            for (const Permission& permission : c->permissions().all()) {
                const bool granted = permission.check();
                // The explanation is fetched only for a permission that is not granted and has an
                // unaskable function; otherwise the text stays empty.
                states.append({permission.title, granted,
                               granted || !permission.unaskable ? QString() : permission.unaskable()});
            }
        return states;
    };
    links.ask = [c](const QString& title) {
        if (!c)
            return;
        // The title is the key, as given out by the permissions link. The loop does not stop at a
        // match, so permissions with equal titles are all asked.
        for (const Permission& permission : c->permissions().all())
            if (permission.title == title)
                permission.ask();
    };
    links.readContacts = [c] {
        detach(c, [](Controller& controller) { return controller.readContacts(false); });
    };
    links.update = [c] { detach(c, [](Controller& controller) { return controller.update(); }); };
    links.sendReport = [c] { detach(c, [](Controller& controller) { return controller.sendReport(); }); };
    return links;
}

SettingsOpener::SettingsOpener(Controller& controller) : controller_(controller) {}

// Runs before window_ is destroyed, so a change signal cannot reach a window in teardown. If no
// window was opened, the connection is empty and this does nothing.
SettingsOpener::~SettingsOpener() { QObject::disconnect(changed_); }

void SettingsOpener::open(std::optional<SettingsTab> tab) {
    if (!window_) {
        window_ = std::make_unique<SettingsWindow>(linksTo(controller_));
        SettingsWindow* window = window_.get();
        changed_ = QObject::connect(&controller_, &Controller::changed, window, [window] { window->refresh(); });
        // A closed window is forgotten: the next opening makes a new one with fresh tabs. The
        // call comes later: the window (and with it this opener) may be gone by then.
        window->onClose = [this, shown = QPointer<SettingsWindow>(window)] {
            // shown is tested first: it turns null with the window, and then this, which may be
            // gone too, is not touched. The second test spares a newer window that has taken the
            // closed one's place.
            if (shown && window_.get() == shown) {
                QObject::disconnect(changed_);
                window_.reset();
            }
        };
    }
    if (tab)
        window_->select(*tab);
    else
        window_->refresh();
    // show alone would leave an already open window behind others; raise lifts it and
    // activateWindow asks for the focus.
    window_->show();
    window_->raise();
    window_->activateWindow();
    // News of an update shows in the general tab when it comes; a failure is nobody's business.
    detach(&controller_, [](Controller& controller) -> QCoro::Task<void> {
        // The returned offer is dropped, as the facts link reads updater().offer() itself.
        // Catching everything keeps a failed check from throwing out of the detached job.
        try {
            QCoro::Task<std::optional<Offer>> checking = controller.updater().check();
            (void)co_await std::move(checking);
        } catch (...) {
        }
    });
}

} // namespace tuvela
