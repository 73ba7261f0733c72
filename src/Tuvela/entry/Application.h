#pragma once

#include "Tuvela/Core/Controller.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tuvela {

// The normal start of the program: the controller on the application's home folder, its launch
// steps, and a clean end on SIGTERM or SIGINT (listening off, the brain's program ended, then the
// event loop ends). Answers and notices go to standard output while there are no windows.
class Application final : public QObject {
    Q_OBJECT
public:
    explicit Application(bool update);
    ~Application() override;

    Controller& controller() { return *controller_; }

private:
    void ending();

    std::unique_ptr<Controller> controller_;
    QSocketNotifier* signals_ = nullptr;
    bool ending_ = false;
};

} // namespace tuvela
