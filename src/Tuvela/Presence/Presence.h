#pragma once

#include "Kernel/Clock.h"
#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/PanelSystem.h"
#include "Tuvela/Presence/Petals.h"

#include <QMenu>
#include <QObject>

#include <functional>
#include <memory>

namespace tuvela {

class Controller;

// The face, the bubble and the petals, made once at launch and bound to the controller: the face
// first, then the bubble and the petals beside it; a pressed petal acts once they have folded.
// Main thread only; the controller outlives it.
class Presence final : public QObject {
public:
    // `menu` builds the face's context menu each time it opens.
    Presence(Controller& controller, std::function<QMenu*()> menu, FaceMemory memory,
             std::shared_ptr<PanelSystem> panels = PanelSystem::system(), std::shared_ptr<Clock> clock = Clock::system());
    ~Presence() override;

    Face& face() { return *face_; }
    Bubble& bubble() { return *bubble_; }
    Petals& petals() { return *petals_; }

    // The settings petal; the owner of the settings window fills it.
    std::function<void()> showSettings = [] {};

    // What each petal does.
    void press(Petal petal);
    // The face to the front, then, on the next turn, the typed-request field; its text becomes a
    // typed request.
    void write();
    // A wish to the makers through the typed-request field, told back in the bubble.
    void wish();
    // A live talk stops speaking at once; the current work stops with the note "Зупинився".
    void stopWork();

    static const QString writeHint;
    static const QString wishHint;

private:
    Controller& controller_;
    std::unique_ptr<Face> face_;
    std::unique_ptr<Bubble> bubble_;
    std::unique_ptr<Petals> petals_;
};

} // namespace tuvela
