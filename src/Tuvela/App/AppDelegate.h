#pragma once

#include "Tuvela/App/EscapeWatch.h"
#include "Tuvela/App/TrayMenu.h"
#include "Tuvela/Core/Controller.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace tuvela {

class GlobalHotKey;
class Log;

// Everything through which the owner reaches the assistant: the tray icon and its menu, the
// global hot key and the double Escape, all turned into calls of the controller. Holds no logic
// beyond that wiring. Main thread.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    AppDelegate(Controller& controller, Log& log, std::shared_ptr<GlobalHotKey> hotKey,
                std::shared_ptr<Clock> clock);
    ~AppDelegate() override;

    // The launch, in order; with `update` only the update runs after the surfaces are made.
    void launch(bool update);
    // Another start of the program handed over.
    void reopen();

    // The menu's state now, and a fresh menu of it (the caller owns it).
    MenuState menuState() const;
    QMenu* menu();
    void perform(MenuAction action);

    void toggle();
    void stopWork();
    void quit();

    QSystemTrayIcon* tray() const { return tray_; }
    // Escape seen from the owner, as the input watch tells it.
    void escaped() { escape_.escaped(); }

private:
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void setHotKey();
    void write();
    void showLog();
    void showSettings();

    Controller& controller_;
    Log& log_;
    std::shared_ptr<GlobalHotKey> hotKey_;
    std::shared_ptr<Clock> clock_;
    QSystemTrayIcon* tray_ = nullptr;
    EscapeWatch escape_;
    bool quitting_ = false;
};

} // namespace tuvela
