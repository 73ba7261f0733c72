#pragma once

#include "SpeechInput/RecognizerKind.h"

namespace tuvela::Hearing {

// Whether a kind of recogniser can listen on this computer at all (the system recogniser needs a
// system that has one).
bool runsHere(RecognizerKind kind);

} // namespace tuvela::Hearing
