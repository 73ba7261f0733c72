#pragma once

#include "Assistant/Effort.h"
#include "AssistantContracts/Brain.h"
#include "Kernel/Clock.h"
#include "ProcessKit/Shell.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tuvela {

// The kinds of brain the owner can choose; stored as their text value.
enum class BrainKind { codex, claude, gemini, openrouter };

// One model of a kind: what is sent to the program or service, and what the owner sees.
struct BrainModel {
    QString id;
    QString title;
    bool operator==(const BrainModel&) const = default;
};

QList<BrainKind> allBrainKinds();
QString text(BrainKind kind);
// Exactly one of the four text values (letter case counts); nothing otherwise.
std::optional<BrainKind> brainKindFrom(const QString& text);

QString title(BrainKind kind);
// The kind's models, its default first.
QList<BrainModel> models(BrainKind kind);
// Where the owner makes a key, for the kinds that need one.
std::optional<QString> keysPage(BrainKind kind);
// The efforts a model allows.
QList<Effort> efforts(const QString& modelId);

// Whether the kind's program is installed here (the lookup is remembered for 10 seconds).
bool isInstalled(BrainKind kind);
// Whether the owner is signed in to the kind's program here; never throws.
QCoro::Task<bool> isSignedIn(BrainKind kind, std::shared_ptr<Clock> clock = Clock::system());
// What a run of a status command on another computer says of the sign-in: none when the program
// there never answered (ssh failed, the program is not there, no answer in time).
std::optional<bool> signedInThere(const Shell::Result& result);

// A new brain of the kind, not started. Throws TuvelaError when its program is to run here and is
// not installed.
std::shared_ptr<Brain> make(BrainKind kind, const QString& model, Effort effort, const QString& host,
                           const QString& key, const QString& system);

} // namespace tuvela
