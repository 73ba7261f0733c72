#pragma once

#include "Tuvela/Core/Controller.h"
#include "Tuvela/SettingsWindow/Opener.h"
#include "Tuvela/Presence/Presence.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tuvela {

// The normal start of the program: the controller on the application's home folder, the face with
// its bubble and petals bound to it, its launch steps, and a clean end on SIGTERM or SIGINT
// (listening off, the brain's program ended, then the event loop ends).
class Application final : public QObject {
    Q_OBJECT
public:
    explicit Application(bool update);
    ~Application() override;

    Controller& controller() { return *controller_; }

private:
    void ending();
    // Ends the windows and lets the tasks their end woke finish, then ends the event loop.
    void finish();

    std::unique_ptr<Controller> controller_;
    std::unique_ptr<Presence> presence_;
    QSocketNotifier* signals_ = nullptr;
    bool ending_ = false;
    bool finishing_ = false;
    std::unique_ptr<SettingsOpener> settings_;
};

} // namespace tuvela
