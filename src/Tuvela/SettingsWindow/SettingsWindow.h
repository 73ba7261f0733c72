#pragma once

#include "Tuvela/SettingsWindow/Links.h"
#include "Tuvela/SettingsWindow/Model/SettingsTab.h"

#include <QButtonGroup>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace tuvela {

namespace ui {
class Context;
class Page;
class TalkPage;
class WorkPage;
class KnowledgePage;
class UsagePage;
class AccessPage;
class GeneralPage;
} // namespace ui

// Where the owner edits every setting: a window of fixed size with six tabs. It keeps no
// settings of its own; every control writes a whole new copy through its links, and the owner
// calls `refresh` whenever what the window shows has changed. Closing only hides it: a window
// still held can be shown again with its tabs as they were. Main thread only.
class SettingsWindow : public QWidget {
public:
    static constexpr int width = 560;
    static constexpr int height = 640;

    explicit SettingsWindow(SettingsLinks links = {}, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Called on a later turn of the event loop after the window has closed: the callback set at
    // the moment of closing.
    std::function<void()> onClose = [] {};

    void select(SettingsTab tab);
    SettingsTab tab() const;
    // The window's title on a tab: the program's name and the tab's ("Тувела — Доступи").
    static QString title(SettingsTab tab);
    // Shows the current settings and facts in the tab that is shown.
    void refresh();

    ui::Page* page(SettingsTab tab) const;
    ui::TalkPage* talk() const;
    ui::WorkPage* work() const;
    ui::KnowledgePage* knowledge() const;
    ui::UsagePage* usage() const;
    ui::AccessPage* access() const;
    ui::GeneralPage* general() const;
    QToolButton* tabButton(SettingsTab tab) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setActive(bool active);

    std::unique_ptr<ui::Context> context_;
    QButtonGroup* buttons_;
    QStackedWidget* stack_;
    QList<ui::Page*> pages_;
    bool active_ = false;
};

} // namespace tuvela
