#pragma once

#include "Tuvela/App/EscapeWatch.h"
#include "Tuvela/App/TrayMenu.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Presence/Presence.h"
#include "Tuvela/SettingsWindow/Opener.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QMenu;

namespace tuvela {

class GlobalHotKey;
class Log;

// Everything through which the owner reaches the assistant: the face with its bubble and petals,
// the tray icon and its menu, the global hot key, the double Escape and the settings window, all
// turned into calls of the controller. Holds no logic beyond that wiring. Main thread; the
// controller outlives it.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // The face is made on `panels` and keeps its place in `memory`.
    AppDelegate(Controller& controller, Log& log, std::shared_ptr<GlobalHotKey> hotKey, std::shared_ptr<Clock> clock,
                std::shared_ptr<PanelSystem> panels, FaceMemory memory = {});
    ~AppDelegate() override;

    // The launch, in order; with `update` only the update runs after the surfaces are made.
    void launch(bool update);
    // Another start of the program handed over: the face to the front and the settings window.
    void reopen();

    // The menu's state now, and a fresh menu of it (the caller owns it).
    MenuState menuState() const;
    QMenu* menu();
    void perform(MenuAction action);

    void toggle();
    void stopWork();
    void quit();

    QSystemTrayIcon* tray() const { return tray_; }
    // Made at launch.
    Presence* presence() const { return presence_.get(); }
    // The settings window while it is open.
    SettingsWindow* settingsWindow() const { return settings_.window(); }
    // Escape seen from the owner, as the input watch tells it.
    void escaped() { escape_.escaped(); }

private:
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void setHotKey();
    void write();
    void showLog();
    void showSettings();
    void openSettings(std::optional<SettingsTab> tab);
    void faceToFront();
    void toggleFace();

    Controller& controller_;
    Log& log_;
    std::shared_ptr<GlobalHotKey> hotKey_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<PanelSystem> panels_;
    FaceMemory memory_;
    SettingsOpener settings_;
    std::unique_ptr<Presence> presence_;
    QSystemTrayIcon* tray_ = nullptr;
    EscapeWatch escape_;
    bool quitting_ = false;
};

} // namespace tuvela
