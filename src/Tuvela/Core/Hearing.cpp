// Kept apart: the system recogniser's header and the voice's both declare a SystemSpeech.
#include "Tuvela/Core/Hearing.h"

#include "SpeechInput/hearing/AppleSpeech.h"
#include "SpeechInput/hearing/Parakeet.h"
#include "SpeechInput/hearing/SpeechServer.h"
#include "Tuvela/Core/Settings.h"

namespace tuvela::Hearing {

bool runsHere(RecognizerKind kind) { return kind != RecognizerKind::apple || AppleSpeech::availableHere(); }

std::shared_ptr<Recognizer> make(RecognizerKind kind, const Settings& settings, const QString& key) {
    switch (kind) {
    case RecognizerKind::parakeet: return std::make_shared<Parakeet>();
    case RecognizerKind::apple: return std::make_shared<AppleSpeech>(settings.language);
    case RecognizerKind::server:
        return std::make_shared<SpeechServer>(settings.serverURL, settings.serverModel, key, settings.language);
    }
    return std::make_shared<Parakeet>();
}

} // namespace tuvela::Hearing
