#include "Tuvela/App/AppDelegate.h"

#include "Hands/Mac.h"
#include "Kernel/Job.h"
#include "MacKit/GlobalHotKey.h"
#include "Tuvela/App/Launch.h"
#include "Tuvela/Core/Log.h"
#include "SpeechInput/Sherpa.h"
#include "Tuvela/Presence/Assets.h"
#include "Updates/Bundle.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace tuvela {

namespace {

std::int64_t tokensToday(Usage& usage, const QDateTime& now) {
    std::int64_t total = 0;
    for (const Usage::Sum& sum : usage.models(1, now))
        total += sum.tokens.input + sum.tokens.cached + sum.tokens.output;
    return total;
}

} // namespace

AppDelegate::AppDelegate(Controller& controller, Log& log, std::shared_ptr<GlobalHotKey> hotKey,
                         std::shared_ptr<Clock> clock, std::shared_ptr<PanelSystem> panels, FaceMemory memory)
    : controller_(controller), log_(log), hotKey_(std::move(hotKey)), clock_(std::move(clock)),
      panels_(std::move(panels)), memory_(std::move(memory)), settings_(controller),
      escape_(clock_, [this] { stopWork(); }) {}

AppDelegate::~AppDelegate() {
    if (hotKey_)
        hotKey_->release();
    controller_.onUnready = [] {};
    controller_.onHotKey = [] {};
    // The windows go before the controller they show.
    presence_.reset();
}

void AppDelegate::launch(bool update) {
    QPointer<AppDelegate> self(this);
    // Which program this is, and whether the speech toolkit it carries loads (off the main thread).
    const std::optional<QString> bundle = Bundle::running();
    log_.add(QStringLiteral("Tuvela ") + Controller::version() + QStringLiteral(" from ") +
                 bundle.value_or(QCoreApplication::applicationDirPath() + QStringLiteral(" (build tree)")),
             false);
    Log* log = &log_;
    Job<>::start([log](Cancel) -> QCoro::Task<void> {
        const QString status = co_await QtConcurrent::run(&Sherpa::status);
        log->add(status, false);
    });
    // The face, the bubble and the petals, bound to the controller: from now on every answer
    // and notice shows in the bubble. The face's menu is the tray's.
    presence_ = std::make_unique<Presence>(
        controller_, [self]() -> QMenu* { return self ? self->menu() : new QMenu; }, memory_, panels_, clock_);
    presence_->showSettings = [self] {
        if (self)
            self->showSettings();
    };
    controller_.onUnready = [self] {
        if (self)
            self->openSettings(SettingsTab::talk);
    };

    tray_ = Assets::trayItem(this);
    connect(tray_, &QSystemTrayIcon::activated, this, &AppDelegate::trayActivated);
    tray_->show();

    // The hot key: grabbed now and again at every change of its setting.
    hotKey_->onPressed = [self] {
        QMetaObject::invokeMethod(self, [self] { if (self) self->toggle(); }, Qt::QueuedConnection);
    };
    controller_.onHotKey = [self] { if (self) self->setHotKey(); };
    setHotKey();

    controller_.mac().input().watchEscape([self] { if (self) self->escaped(); });

    if (update) {
        faceToFront();
        perform(MenuAction::update);
        return;
    }
    controller_.updater().watch();
    controller_.startRecords();
    Controller* controller = &controller_;
    bool missing = false;
    for (const auto& [title, granted] : controller_.permissions().current())
        missing = missing || !granted;
    Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->chooseQuickModel(); });
    if (const auto tab = Launch::settingsTab(controller_.canTalk(), missing))
        openSettings(*tab);
}

void AppDelegate::reopen() {
    faceToFront();
    showSettings();
}

MenuState AppDelegate::menuState() const {
    MenuState state;
    Conductor& conductor = controller_.conductor();
    state.on = conductor.phase() != Conductor::Phase::off;
    state.hotKeyLabel = HotKeys::label(controller_.settings().hotKey);
    if (!controller_.hotKeyHeld())
        state.hotKeyTaken = HotKeys::taken(controller_.settings().hotKey);
    state.working = conductor.isWorking();
    state.records = controller_.settings().records.has_value();
    state.faceVisible = presence_ && presence_->face().isVisible();
    if (auto offer = controller_.updater().offer())
        state.offer = offer->version();
    state.tokensToday = tokensToday(controller_.usage(), clock_->wall());
    state.version = Controller::version();
    return state;
}

QMenu* AppDelegate::menu() {
    auto* menu = new QMenu;
    for (const MenuRow& row : TrayMenu::rows(menuState())) {
        if (row.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(row.title);
        if (row.action == MenuAction::none) {
            item->setEnabled(false);
            continue;
        }
        const MenuAction action = row.action;
        connect(item, &QAction::triggered, this, [this, action] { perform(action); });
    }
    return menu;
}

void AppDelegate::perform(MenuAction action) {
    Controller* controller = &controller_;
    switch (action) {
    case MenuAction::none: return;
    case MenuAction::toggle: toggle(); return;
    case MenuAction::stopWork: stopWork(); return;
    case MenuAction::write: write(); return;
    case MenuAction::markWrong: controller_.markWrong(); return;
    case MenuAction::showSettings: showSettings(); return;
    case MenuAction::showLog: showLog(); return;
    case MenuAction::sendLog:
        faceToFront();
        Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->sendReport(); });
        return;
    case MenuAction::toggleFace: toggleFace(); return;
    case MenuAction::update:
        faceToFront();
        Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->update(); });
        return;
    case MenuAction::quit: quit(); return;
    }
}

void AppDelegate::toggle() {
    faceToFront();
    if (controller_.conductor().phase() != Conductor::Phase::off)
        controller_.turnOff();
    else
        controller_.turnOn();
}

void AppDelegate::stopWork() {
    log_.add(QStringLiteral("stops the work"), false);
    faceToFront();
    controller_.stopWork();
}

void AppDelegate::quit() {
    if (quitting_)
        return;
    quitting_ = true;
    if (tray_)
        tray_->hide();
    Controller* controller = &controller_;
    Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->quit(); });
}

void AppDelegate::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    const bool control = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    if (reason == QSystemTrayIcon::Context || (reason == QSystemTrayIcon::Trigger && control)) {
        QMenu* shown = menu();
        connect(shown, &QMenu::aboutToHide, shown, &QObject::deleteLater);
        shown->popup(QCursor::pos());
        return;
    }
    if (reason == QSystemTrayIcon::Trigger)
        toggle();
}

void AppDelegate::setHotKey() {
    const HotKey key = controller_.settings().hotKey;
    const QString why = hotKey_->grab(HotKeys::modifiers(key));
    controller_.setHotKeyHeld(why.isEmpty());
    if (why.isEmpty()) {
        log_.add(QStringLiteral("hot key ") + HotKeys::rawValue(key), false);
        return;
    }
    // Never silent: without the grab the owner would press it in vain. The menu and the general
    // tab keep saying so until a combination is held.
    log_.add(QStringLiteral("hot key %1 not grabbed: %2").arg(HotKeys::rawValue(key), why), false);
    controller_.tell(QStringLiteral("Не вдалося зайняти клавіші ") + HotKeys::label(key) +
                     QStringLiteral(": їх тримає інша програма. Обери інші в налаштуваннях, у «Загальних»."));
}

void AppDelegate::write() {
    if (presence_)
        presence_->write();
}

void AppDelegate::showLog() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(log_.url()));
}

void AppDelegate::showSettings() {
    // News of a release is on the general tab.
    openSettings(controller_.updater().offer() ? std::optional(SettingsTab::general) : std::nullopt);
}

void AppDelegate::openSettings(std::optional<SettingsTab> tab) {
    settings_.open(tab);
}

void AppDelegate::faceToFront() {
    if (presence_)
        presence_->face().orderFront();
}

void AppDelegate::toggleFace() {
    if (!presence_)
        return;
    if (presence_->face().isVisible())
        presence_->face().orderOut();
    else
        presence_->face().orderFront();
}

} // namespace tuvela
