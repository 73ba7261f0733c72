#pragma once

#include "Assistant/BrainKind.h"
#include "Tuvela/SettingsWindow/Model/Checks.h"

#include <functional>
#include <memory>

namespace tuvela {

// Whether the owner is signed in to each kind's program here. Every installed program is asked at
// once (each probe has its own time-out), so one slow program does not hold the others back; a
// program that is not installed is answered "no" without asking.
class SignIns {
public:
    using Probe = std::function<QCoro::Task<bool>(BrainKind)>;

    // By default the brain catalogue's own lookups and probes.
    explicit SignIns(Probe probe = {}, std::function<bool(BrainKind)> installed = {});

    std::function<void(BrainKind, bool)> onAnswer = [](BrainKind, bool) {};

    // A new round for every kind with a program (OpenRouter has none).
    void start();
    void stop() { checks_.stop(); }
    bool isIdle() const { return checks_.isIdle(); }

private:
    std::function<bool(BrainKind)> installed_;
    Checks<BrainKind> checks_;
};

} // namespace tuvela
