#pragma once

#include "Hands/Catalogue.h"
#include "Hands/Opened.h"
#include "Hands/Workspace.h"
#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <memory>

namespace tuvela {

// Asks a running program, found by its name, to quit as its own close button would, and says in
// one line whether it really ended.
class Closer {
public:
    struct Timing {
        Duration pause = std::chrono::milliseconds(100);
        int pauses = 20;
    };

    // `catalogue` may be empty; with it, a catalogue name (a localized one, say) also finds the
    // running program that its entry starts.
    Closer(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue, std::shared_ptr<Clock> clock);
    Closer(std::shared_ptr<Workspace> workspace, std::shared_ptr<Catalogue> catalogue, std::shared_ptr<Clock> clock,
           Timing timing);

    // Never throws: every failure is its result line.
    QCoro::Task<QString> close(QString name, Cancel cancel = never());

    // What the launcher opened, so that a name finds the program it started; none by default.
    void findOpenedIn(std::shared_ptr<Opened> opened) { opened_ = std::move(opened); }

private:
    const std::shared_ptr<Workspace> workspace_;
    const std::shared_ptr<Catalogue> catalogue_;
    const std::shared_ptr<Clock> clock_;
    const Timing timing_;
    std::shared_ptr<Opened> opened_;
};

} // namespace tuvela
