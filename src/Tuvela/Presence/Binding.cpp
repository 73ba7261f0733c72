#include "Tuvela/Presence/Binding.h"

#include "Tuvela/Core/Controller.h"
#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Petals.h"
#include "Updates/Updater.h"

namespace tuvela {

FaceLook lookOf(Controller& controller) {
    Conductor& conductor = controller.conductor();
    return {conductor.phase(), controller.pulse().level(), conductor.doing(), conductor.ending(),
            controller.updater().offer().has_value()};
}

namespace {

// Runs `refresh` now and after every change the controller publishes: its own, and the pulse's,
// which follows every change of the conductor.
void follow(QObject* window, Controller& controller, const std::function<void()>& refresh,
            Qt::ConnectionType type = Qt::AutoConnection) {
    QObject::connect(&controller, &Controller::changed, window, refresh, type);
    QObject::connect(&controller.pulse(), &Pulse::changed, window, refresh, type);
    refresh();
}

} // namespace

void bind(Face& face, Controller& controller) {
    face.turnOn = [&controller] { controller.turnOn(); };
    face.turnOff = [&controller] { controller.turnOff(); };
    follow(&face, controller, [&face, &controller] { face.setLook(lookOf(controller)); });
}

void bind(Petals& petals, Controller& controller) {
    // Read once the change is over: the conductor announces its new phase before its work exists.
    follow(
        &petals, controller, [&petals, &controller] { petals.setWorking(controller.conductor().isWorking()); },
        Qt::QueuedConnection);
}

void bind(Bubble& bubble, Face& face, Controller& controller) {
    controller.onAnswer = [&bubble, &controller](const QString& text, bool stays) {
        bubble.show(text, stays, [&controller] { controller.conductor().closeAnswer(); });
    };
    face.onMove = [&bubble] {
        if (bubble.isVisible())
            bubble.place(bubble.size());
    };
}

} // namespace tuvela
