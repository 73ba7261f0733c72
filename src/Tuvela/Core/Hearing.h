#pragma once

#include "SpeechInput/hearing/Recognizer.h"
#include "SpeechInput/hearing/RecognizerKind.h"

#include <QString>

#include <memory>

namespace tuvela {
struct Settings;
}

namespace tuvela::Hearing {

// Whether a kind of recogniser can listen on this computer at all (the system recogniser needs a
// system that has one).
bool runsHere(RecognizerKind kind);

// The real recogniser of a kind for the settings: the on-device model, the system's, or the
// speech server at the settings' address with its key.
std::shared_ptr<Recognizer> make(RecognizerKind kind, const Settings& settings, const QString& key);

} // namespace tuvela::Hearing
