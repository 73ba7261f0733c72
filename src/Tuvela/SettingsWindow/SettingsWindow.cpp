/*
 * Builds a row of tab buttons over a stack of pages and keeps one page current. A tab's raw value
 * is its button id, its stack index and its index in pages_, so clicks and shortcut steps both
 * reach select() with the same number. The pages share one Context, whose refresh callback leads
 * back to this window. Showing, hiding and changing tab go through setActive(), which starts or
 * stops the current page. The window refreshes only that page, so the others catch up when they
 * are selected.
 */
#include "Tuvela/SettingsWindow/SettingsWindow.h"

#include "Tuvela/SettingsWindow/AccessPage.h"
#include "Tuvela/SettingsWindow/FocusStyle.h"
#include "Tuvela/SettingsWindow/GeneralPage.h"
#include "Tuvela/SettingsWindow/KnowledgePage.h"
#include "Tuvela/SettingsWindow/Look.h"
#include "Tuvela/SettingsWindow/Page.h"
#include "Tuvela/SettingsWindow/TalkPage.h"
#include "Tuvela/SettingsWindow/UsagePage.h"
#include "Tuvela/SettingsWindow/WorkPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace tuvela {

namespace {

// The row of tab buttons along the top, on a slightly darker strip.
class Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) { setFixedHeight(62); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::Look::ink(this, 0.04));
        painter.setPen(ui::Look::ink(this, 0.12));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
};

} // namespace

SettingsWindow::SettingsWindow(SettingsLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::make_unique<ui::Context>(std::move(links))),
      buttons_(new QButtonGroup(this)), stack_(new QStackedWidget(this)) {
    context_->refresh = [this] { refresh(); };
    setObjectName(QStringLiteral("settings"));
    // Before any control is made, so that each is polished with the visible focus ring.
    ui::FocusStyle::install();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new Bar(this);
    auto* tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(8, 4, 8, 4);
    tabs->setSpacing(2);
    tabs->addStretch(1);
    for (const SettingsTab tab : SettingsTabs::all()) {
        auto* button = new QToolButton(bar);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(SettingsTabs::title(tab));
        button->setAccessibleName(SettingsTabs::title(tab));
        button->setFont(ui::Look::font(11));
        QIcon icon;
        // One icon carries both looks: Qt takes the On pixmap while the button is checked, so
        // nothing has to swap icons when the tab changes.
        const QIcon off = ui::Look::icon(SettingsTabs::symbol(tab), ui::Look::ink(this, 0.65), 22);
        const QIcon on = ui::Look::icon(SettingsTabs::symbol(tab), ui::Look::gold().darker(115), 22);
        icon.addPixmap(off.pixmap(22, 22), QIcon::Normal, QIcon::Off);
        icon.addPixmap(on.pixmap(22, 22), QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setIconSize(QSize(22, 22));
        button->setMinimumWidth(74);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QToolButton { border: none; border-radius: 7px; padding: 3px 6px; background: transparent; }"
            "QToolButton:hover { background: rgba(0,0,0,14); }"
            "QToolButton:checked { background: rgba(0,0,0,22); }"
            "QToolButton") + ui::Look::focusRing());
        buttons_->addButton(button, SettingsTabs::rawValue(tab));
        tabs->addWidget(button);
    }
    tabs->addStretch(1);
    column->addWidget(bar);

    // Listed in the order of the tabs' raw values. select() uses one number for the stack and this
    // list, and talk() to general() cast by fixed position without a check, so a page moved here
    // would open under the wrong tab and be cast to the wrong type.
    pages_ = {new ui::TalkPage(*context_),  new ui::WorkPage(*context_),   new ui::KnowledgePage(*context_),
              new ui::UsagePage(*context_), new ui::AccessPage(*context_), new ui::GeneralPage(*context_)};
    for (ui::Page* page : pages_)
        stack_->addWidget(page);
    column->addWidget(stack_, 1);

    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto tab = SettingsTabs::from(id))
            select(*tab);
    });
    buttons_->button(0)->setChecked(true);
    setWindowTitle(title(SettingsTab::talk));

    // The keys of every settings window: Escape and Ctrl+W close it, Ctrl+Tab and Ctrl+PgDown go
    // to the next tab, Ctrl+Shift+Tab and Ctrl+PgUp to the one before (both round the end).
    const auto key = [this](const QKeySequence& sequence, std::function<void()> act) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(act));
    };
    for (const QKeySequence& closing : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        key(closing, [this] { close(); });
    const int count = int(SettingsTabs::all().size());
    // Adding count keeps the remainder from going negative: with six tabs, back from tab 0 gives
    // (0 - 1 + 6) % 6 = 5, and forward from tab 5 gives (5 + 1 + 6) % 6 = 0.
    const auto step = [this, count](int by) {
        if (const auto next = SettingsTabs::from((SettingsTabs::rawValue(tab()) + by + count) % count))
            select(*next);
    };
    for (const QKeySequence& forward : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        key(forward, [step] { step(1); });
    // Qt reports Tab with Shift held as Backtab, so that is the key listed here.
    for (const QKeySequence& back : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        key(back, [step] { step(-1); });
    // The class's own constants, which hide QWidget's width() and height(): 560 by 640 + 62 = 702.
    // The size comes before the move, which centres the window by rect().
    setFixedSize(width, height + bar->height());
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    pages_[0]->refresh();
}

SettingsWindow::~SettingsWindow() {
    // QWidget's destructor no longer reaches this class's hideEvent(), so the current page is
    // stopped here. The stack is deleted by hand because, left to QWidget, it would outlive
    // context_, a member that goes first.
    setActive(false);
    // The tabs go before the links they use.
    delete stack_;
}

// setActive() acts on whichever page is current, so the old page is stopped before the index
// changes and the new one started after it. In a hidden window no page is started, only refreshed.
// Selecting the current tab again just refreshes it.
void SettingsWindow::select(SettingsTab tab) {
    const int index = SettingsTabs::rawValue(tab);
    if (index == stack_->currentIndex()) {
        refresh();
        return;
    }
    const bool active = active_;
    setActive(false);
    stack_->setCurrentIndex(index);
    // Checking a button from code emits no idClicked, so this does not lead back into select().
    buttons_->button(index)->setChecked(true);
    setWindowTitle(title(tab));
    if (active)
        setActive(true);
    else
        refresh();
}


QString SettingsWindow::title(SettingsTab tab) {
    return QStringLiteral("Тувела — ") + SettingsTabs::title(tab);
}

SettingsTab SettingsWindow::tab() const { return SettingsTabs::from(stack_->currentIndex()).value_or(SettingsTab::talk); }

void SettingsWindow::refresh() {
    ui::Page* page = pages_[stack_->currentIndex()];
    page->refresh();
    page->settle();
}

// A call with the state already held does nothing, so repeated show or hide events do not start or
// stop a page twice.
void SettingsWindow::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    ui::Page* page = pages_[stack_->currentIndex()];
    if (active)
        page->activate();
    else
        page->deactivate();
    if (active) {
        page->refresh();
        page->settle();
    }
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setActive(true);
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setActive(false);
}

// onClose is copied now and queued on the application, not on the window, so it still runs if the
// window is destroyed first, and may itself destroy it. It must hold a callable: calling an empty
// std::function throws.
void SettingsWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    QMetaObject::invokeMethod(qApp, [done = onClose] { done(); }, Qt::QueuedConnection);
}

ui::Page* SettingsWindow::page(SettingsTab tab) const { return pages_[SettingsTabs::rawValue(tab)]; }
ui::TalkPage* SettingsWindow::talk() const { return static_cast<ui::TalkPage*>(pages_[0]); }
ui::WorkPage* SettingsWindow::work() const { return static_cast<ui::WorkPage*>(pages_[1]); }
ui::KnowledgePage* SettingsWindow::knowledge() const { return static_cast<ui::KnowledgePage*>(pages_[2]); }
ui::UsagePage* SettingsWindow::usage() const { return static_cast<ui::UsagePage*>(pages_[3]); }
ui::AccessPage* SettingsWindow::access() const { return static_cast<ui::AccessPage*>(pages_[4]); }
ui::GeneralPage* SettingsWindow::general() const { return static_cast<ui::GeneralPage*>(pages_[5]); }
QToolButton* SettingsWindow::tabButton(SettingsTab tab) const {
    return static_cast<QToolButton*>(buttons_->button(SettingsTabs::rawValue(tab)));
}

} // namespace tuvela
