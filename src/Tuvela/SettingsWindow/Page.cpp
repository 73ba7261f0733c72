/*
 * Prepares what the tabs share and the scrolling column they are laid out in. Context fills unset
 * links with fallbacks, then serves the facts: the application's own, completed with the home
 * folder, the installed programs and the keys. The keys come from a cache that is filled on first
 * need and updated by saveKey. Settings go out through write, which refreshes only after writing,
 * so the tab reads the new values.
 */
#include "Tuvela/SettingsWindow/Page.h"

#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Notebooks.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/SettingsWindow/Model/HostCheck.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>
#include <QUrl>

namespace tuvela::ui {

namespace {

// Folders only, several at once.
QStringList chooseInDialog() {
    // From the owner's home, not from wherever the program was started.
    QFileDialog dialog(nullptr, QStringLiteral("Папки з нотатками"), QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog, whose views can select several folders.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Додати"));
    // Directory mode alone gives a single folder, so the selection is widened in the views
    // themselves. They exist only in Qt's own dialog, so the option above must be set first.
    for (auto* view : dialog.findChildren<QListView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog.findChildren<QTreeView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

// Fallbacks go only into unset links. settings, write, facts and keyChanged get none here and are
// called without a check, so they must arrive callable.
Context::Context(SettingsLinks given) : links(std::move(given)) {
    if (!links.key)
        links.key = [](const QString& account) { return Keychain::shared().keyWaiting(account); };
    if (!links.saveKey)
        links.saveKey = [](QString account, QString value) { return Keychain::shared().set(account, value); };
    if (!links.keysTrouble)
        links.keysTrouble = [] { return Keychain::shared().trouble(); };
    if (!links.installed)
        links.installed = [](BrainKind kind) { return isInstalled(kind); };
    if (!links.chooseFolders)
        links.chooseFolders = chooseInDialog;
    if (!links.commands)
        links.commands = [] {
            const Playbook notebook = Playbook::shared();
            notebook.create();
            return notebook.url;
        };
    if (!links.ways)
        links.ways = [] {
            const WaysFile notebook = WaysFile::shared();
            notebook.create();
            return notebook.url;
        };
    if (!links.openLink)
        links.openLink = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    if (!links.hostCheck) {
        auto clock = links.clock;
        links.hostCheck = [clock](QString host, Cancel cancel) {
            HostCheck::Config config;
            config.log = [](const QString& line) { Log::shared().add(line); };
            return HostCheck::run(std::move(host), std::move(cancel), config, clock);
        };
    }
    if (!links.autostart)
        links.autostart = [] { return Autostart::application(); };
    if (!links.clock)
        links.clock = Clock::system();
}

Facts Context::facts() const {
    Facts facts = links.facts();
    facts.home = Places::home();
    for (const BrainKind kind : allBrainKinds())
        facts.installed[kind] = links.installed(kind);
    // An unset keys_ means not read yet, which an empty map could not tell apart from having no
    // keys.
    if (!keys_)
        readKeys();
    facts.keys = *keys_;
    facts.keysTrouble = keysTrouble_;
    return facts;
}

void Context::readKeys() const {
    QMap<QString, QString> keys;
    for (const QString& account : Keychain::accounts())
        keys.insert(account, links.key(account));
    keys_ = keys;
    // Asked for after the reads, so that it covers trouble they ran into.
    keysTrouble_ = links.keysTrouble();
}

void Context::write(const Settings& settings) {
    links.write(settings);
    refresh();
}

QCoro::Task<QString> Context::saveKey(QString account, QString value) {
    // Copied into the coroutine before it suspends, because this context may be gone when it
    // resumes; members are touched again only after the check below.
    const std::weak_ptr<int> alive = alive_;
    QCoro::Task<QString> saving = links.saveKey(account, value);
    const QString failure = co_await std::move(saving);
    if (alive.expired())
        co_return failure;
    if (!keys_)
        readKeys();
    // The key is read back through the link rather than taken from value, so the cache follows
    // what the link answers, also after a failed save.
    keys_->insert(account, links.key(account));
    keysTrouble_ = links.keysTrouble();
    if (failure.isEmpty())
        links.keyChanged();
    co_return failure;
}

Page::Page(Context& context, QWidget* parent)
    : QScrollArea(parent), context_(context), body_(new QWidget), column_(new QVBoxLayout(body_)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_->setContentsMargins(24, 18, 24, 24);
    // The column grows at once with what it holds, never squeezing a row.
    column_->setSizeConstraint(QLayout::SetMinimumSize);
    column_->setSpacing(20);
    // This stretch stays last and takes the spare height. section inserts at count() - 1: with two
    // sections the count is 3, so a third goes in at index 2, above the stretch.
    column_->addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires.
    setWidget(body_);
}

} // namespace tuvela::ui

namespace tuvela::ui {

// The inner layouts are invalidated too, or their cached size hints would give the column the old
// heights. activate then lays out at once instead of waiting for the event loop.
void Page::settle() {
    for (QLayout* layout : body_->findChildren<QLayout*>())
        layout->invalidate();
    column_->invalidate();
    column_->activate();
}

} // namespace tuvela::ui
