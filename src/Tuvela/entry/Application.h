#pragma once

#include "Tuvela/App/AppDelegate.h"
#include "Tuvela/App/SingleInstance.h"
#include "Tuvela/Core/Controller.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tuvela {

// The normal start of the program: the controller on the application's home folder, the
// delegate's launch (the face with its bubble and petals, the tray, the hot key, the settings
// window), the one-instance socket, and a clean end on SIGTERM or SIGINT (listening off, the
// brain's program ended, then the event loop ends).
class Application final : public QObject {
    Q_OBJECT
public:
    // `instance` is the socket this start listens on (none: no hand-over is offered).
    Application(bool update, std::optional<QString> instance);
    ~Application() override;

    Controller& controller() { return *controller_; }

private:
    void ending();
    // Ends the windows and lets the tasks their end woke finish, then ends the event loop.
    void finish();

    std::unique_ptr<Controller> controller_;
    std::unique_ptr<AppDelegate> delegate_;
    SingleInstance instance_;
    QSocketNotifier* signals_ = nullptr;
    bool ending_ = false;
    bool finishing_ = false;
};

} // namespace tuvela
