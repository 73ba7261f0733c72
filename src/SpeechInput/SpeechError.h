#pragma once

#include "Kernel/TuvelaError.h"

namespace tuvela {

// A failure of the listener or a recogniser: a numbered error of the domain "Tuvela" whose
// message is what the owner sees.
class SpeechError : public TuvelaError {
public:
    enum class Code {
        noRecognitionPermission = 1,
        systemRecognizerUnavailable = 2,
        noServerAddress = 3,
        serverFailed = 4,
        noMicrophonePermission = 5,
        noMicrophone = 6,
        systemRecognizerSilent = 7,
    };

    explicit SpeechError(Code code);

    static QString domain() { return QStringLiteral("Tuvela"); }
    Code code() const { return code_; }
    int number() const { return int(code_); }

    static QString messageOf(Code code);

private:
    Code code_;
};

} // namespace tuvela
