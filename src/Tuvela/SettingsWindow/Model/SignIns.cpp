/*
 * Finds out which assistant programs the owner is signed in to, by running one probe per installed
 * program through `Checks` and passing each answer on to `onAnswer`.
 */
#include "Tuvela/SettingsWindow/Model/SignIns.h"

namespace tuvela {

namespace {

QCoro::Task<bool> probeOf(SignIns::Probe probe, BrainKind kind) {
    QCoro::Task<bool> asking = probe ? probe(kind) : isSignedIn(kind);
    const bool answer = co_await std::move(asking);
    co_return answer;
}

} // namespace

SignIns::SignIns(Probe probe, std::function<bool(BrainKind)> installed)
    : installed_(installed ? std::move(installed) : [](BrainKind kind) { return isInstalled(kind); }),
      checks_([probe = std::move(probe)](BrainKind kind, Cancel) { return probeOf(probe, kind); }) {
    checks_.onAnswer = [this](const BrainKind& kind, bool answer) { onAnswer(kind, answer); };
}

void SignIns::start() {
    // Without this, `Checks` would skip the kinds already asked. Kinds without a program are
    // answered inside this call, so `onAnswer` has to be set before it.
    checks_.stop();
    QList<BrainKind> asked;
    for (const BrainKind kind : allBrainKinds()) {
        if (kind == BrainKind::openrouter)
            continue;
        if (installed_(kind))
            asked.append(kind);
        else
            onAnswer(kind, false);
    }
    checks_.start(asked);
}

} // namespace tuvela
