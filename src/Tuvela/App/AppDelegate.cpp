#include "Tuvela/App/AppDelegate.h"

#include "Hands/Mac.h"
#include "Kernel/Job.h"
#include "MacKit/GlobalHotKey.h"
#include "Tuvela/Core/Log.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace tuvela {

namespace {

// The tray's image until the presence's own: a waveform of five bars.
QIcon waveform() {
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.setPen(Qt::NoPen);
    paint.setBrush(QColor(40, 120, 220));
    const int heights[] = {18, 36, 54, 36, 18};
    for (int i = 0; i < 5; ++i)
        paint.drawRoundedRect(QRectF(4 + i * 12, 32 - heights[i] / 2.0, 8, heights[i]), 4, 4);
    return QIcon(picture);
}

std::int64_t tokensToday(Usage& usage, const QDateTime& now) {
    std::int64_t total = 0;
    for (const Usage::Sum& sum : usage.models(1, now))
        total += sum.tokens.input + sum.tokens.cached + sum.tokens.output;
    return total;
}

} // namespace

AppDelegate::AppDelegate(Controller& controller, Log& log, std::shared_ptr<GlobalHotKey> hotKey,
                         std::shared_ptr<Clock> clock)
    : controller_(controller), log_(log), hotKey_(std::move(hotKey)), clock_(std::move(clock)),
      escape_(clock_, [this] { stopWork(); }) {}

AppDelegate::~AppDelegate() {
    if (hotKey_)
        hotKey_->release();
}

void AppDelegate::launch(bool update) {
    tray_ = new QSystemTrayIcon(waveform(), this);
    tray_->setToolTip(QStringLiteral("Тувела"));
    connect(tray_, &QSystemTrayIcon::activated, this, &AppDelegate::trayActivated);
    tray_->show();

    // The hot key: grabbed now and again at every change of its setting.
    QPointer<AppDelegate> self(this);
    hotKey_->onPressed = [self] {
        QMetaObject::invokeMethod(self, [self] { if (self) self->toggle(); }, Qt::QueuedConnection);
    };
    controller_.onHotKey = [self] { if (self) self->setHotKey(); };
    setHotKey();

    controller_.mac().input().watchEscape([self] { if (self) self->escaped(); });

    if (update) {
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
    if (missing)
        showSettings();
}

void AppDelegate::reopen() {
    showSettings();
}

MenuState AppDelegate::menuState() const {
    MenuState state;
    Conductor& conductor = controller_.conductor();
    state.on = conductor.phase() != Conductor::Phase::off;
    state.hotKeyLabel = HotKeys::label(controller_.settings().hotKey);
    state.working = conductor.isWorking();
    state.records = controller_.settings().records.has_value();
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
        Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->sendReport(); });
        return;
    case MenuAction::toggleFace: return; // the face joins with the presence
    case MenuAction::update:
        Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->update(); });
        return;
    case MenuAction::quit: quit(); return;
    }
}

void AppDelegate::toggle() {
    if (controller_.conductor().phase() != Conductor::Phase::off)
        controller_.turnOff();
    else
        controller_.turnOn();
}

void AppDelegate::stopWork() {
    log_.add(QStringLiteral("stops the work"), false);
    controller_.hush();
    controller_.conductor().stopWork(QStringLiteral("Зупинився"));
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
    if (why.isEmpty()) {
        log_.add(QStringLiteral("hot key ") + HotKeys::rawValue(key), false);
        return;
    }
    // Never silent: without the grab the owner would press it in vain.
    log_.add(QStringLiteral("hot key %1 not grabbed: %2").arg(HotKeys::rawValue(key), why), false);
    controller_.onAnswer(QStringLiteral("Не вдалося зайняти клавіші ") + HotKeys::label(key) +
                             QStringLiteral(": їх тримає інша програма. Оберіть інші в налаштуваннях."),
                         true);
}

void AppDelegate::write() {
    bool given = false;
    const QString text = QInputDialog::getText(nullptr, QStringLiteral("Тувела"), QStringLiteral("Що зробити?"),
                                               QLineEdit::Normal, {}, &given);
    if (given && !text.trimmed().isEmpty())
        controller_.conductor().submit(text);
}

void AppDelegate::showLog() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(log_.url()));
}

void AppDelegate::showSettings() {
    // Until the settings window joins, the road it takes when no talk mode is ready.
    controller_.onUnready();
}

} // namespace tuvela
