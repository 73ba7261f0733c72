#pragma once

#include "Hands/Catalogue.h"
#include "Hands/Opened.h"
#include "Hands/Workspace.h"
#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <memory>

namespace tuvela {

// Opens what the owner or the model names: an existing file or folder, a link, or a program of
// the catalogue by its spoken name, and says in one line what happened.
class Launcher {
public:
    struct Timing {
        Duration check = std::chrono::milliseconds(100);
        Duration linkSettle = std::chrono::milliseconds(700);
        int checks = 60;
        // The failed checks after which the program is asked again to come to the front.
        int nudges[2] = {11, 31};
    };

    Launcher(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue, std::shared_ptr<Clock> clock);
    Launcher(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue, std::shared_ptr<Clock> clock,
             Timing timing);

    // Never throws: every failure is its result line. Every look at the desktop runs on a thread
    // of the pool; the task may outlive the launcher.
    QCoro::Task<QString> open(QString target, Cancel cancel = never());

    // Where the programs it opens are noted for the closer; none by default.
    void noteOpenedIn(std::shared_ptr<Opened> opened) { opened_ = std::move(opened); }

private:
    const std::shared_ptr<Workspace> workspace_;
    const std::shared_ptr<Catalogue> catalogue_;
    const std::shared_ptr<Clock> clock_;
    const Timing timing_;
    std::shared_ptr<Opened> opened_;
};

} // namespace tuvela
