#pragma once

#include "Tuvela/SettingsWindow/Links.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela::ui {

// What every tab shares: the owner's links (their defaults filled in) and the facts the window
// finds out itself.
class Context {
public:
    explicit Context(SettingsLinks links);

    SettingsLinks links;
    // Refreshes the tab that is shown; set by the window.
    std::function<void()> refresh = [] {};

    Settings settings() const { return links.settings(); }
    // The application's facts with this computer's programs, the keys and the home folder.
    Facts facts() const;
    // Writes the whole new settings and shows them at once.
    void write(const Settings& settings);
    // Stores a key; answers the empty text or why it failed. A stored key tells the owner.
    QCoro::Task<QString> saveKey(QString account, QString value);

private:
    // The keys as read when the window was made, and again after each save: only this window
    // writes them, and a missing secret service is not asked again at every refresh.
    void readKeys() const;
    mutable std::optional<QMap<QString, QString>> keys_;
    mutable QString keysTrouble_;
    // Gone with this context: a save that lands later leaves it alone.
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

// One tab: its sections in a scrolling column. Each tab shows a view of the settings and the
// facts, updating its widgets in place.
class Page : public QScrollArea {
public:
    explicit Page(Context& context, QWidget* parent = nullptr);
    // Shows the current settings and facts.
    virtual void refresh() = 0;
    // The tab became the one shown, or stopped being it.
    virtual void activate() {}
    virtual void deactivate() {}
    QWidget* body() const { return body_; }
    // Lays the column out again at once after rows came, went or changed their text.
    void settle();

protected:
    template <typename W>
    W* section(W* widget) {
        // Never squeezed below what it needs: a long column scrolls instead.
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        column_->insertWidget(column_->count() - 1, widget);
        return widget;
    }
    QVBoxLayout* column() const { return column_; }

    Context& context_;

private:
    QWidget* body_;
    QVBoxLayout* column_;
};

} // namespace tuvela::ui
