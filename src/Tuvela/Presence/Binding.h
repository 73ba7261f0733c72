#pragma once

#include "Tuvela/Presence/FaceView.h"

namespace tuvela {

class Bubble;
class Controller;
class Face;
class Petals;

// The windows bound to the controller: they show its published state and hand it their actions.

// What the face shows now: the conductor's phase, what it is doing and how the last request
// ended, the pulse's level, and whether the updater has an offer.
FaceLook lookOf(Controller& controller);
// The face follows the controller's state (at each change and each pulse) and a click switches
// listening on or off.
void bind(Face& face, Controller& controller);
// The stop petal comes and goes with the conductor's work.
void bind(Petals& petals, Controller& controller);
// Every answer and notice shows in the bubble; closing one clears the conductor's answer. A visible
// bubble is placed again whenever the face has settled somewhere new.
void bind(Bubble& bubble, Face& face, Controller& controller);

} // namespace tuvela
