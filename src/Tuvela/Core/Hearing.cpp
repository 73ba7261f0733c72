// Kept apart: the system recogniser's header and the voice's both declare a SystemSpeech.
#include "Tuvela/Core/Hearing.h"

#include "SpeechInput/AppleSpeech.h"

namespace tuvela::Hearing {

bool runsHere(RecognizerKind kind) { return kind != RecognizerKind::apple || AppleSpeech::availableHere(); }

} // namespace tuvela::Hearing
