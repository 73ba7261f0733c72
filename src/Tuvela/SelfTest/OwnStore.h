#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

#include "Tuvela/Core/Parts.h"

class QMimeData;

namespace tuvela {

// The application's parts for a controller of the self-test: its keys are kept under a service
// name of its own, never beside the owner's.
ControllerParts ownParts();

// The self-test's own home: HOME and the XDG folders point into a fresh private folder (0700)
// inside its output folder while it runs, so that its settings, notebooks, records, voices and
// models never touch the owner's. The owner's values come back when it ends. `home` is empty when
// no such folder could be made.
class OwnStore {
public:
    explicit OwnStore(const QString& folder);
    ~OwnStore();
    OwnStore(const OwnStore&) = delete;
    OwnStore& operator=(const OwnStore&) = delete;

    const QString home;

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> kept_;
};

// The clipboard as the owner left it, every format, given back when this ends.
class ClipboardKeep {
public:
    ClipboardKeep();
    ~ClipboardKeep();
    ClipboardKeep(const ClipboardKeep&) = delete;
    ClipboardKeep& operator=(const ClipboardKeep&) = delete;

private:
    std::unique_ptr<QMimeData> kept_;
};

} // namespace tuvela
