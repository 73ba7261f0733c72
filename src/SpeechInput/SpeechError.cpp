#include "SpeechInput/SpeechError.h"

namespace tuvela {

SpeechError::SpeechError(Code code) : TuvelaError(messageOf(code)), code_(code) {}

QString SpeechError::messageOf(Code code) {
    switch (code) {
    case Code::noRecognitionPermission: return QStringLiteral("Немає дозволу на розпізнавання мовлення");
    case Code::systemRecognizerUnavailable: return QStringLiteral("Розпізнавання Apple недоступне для цієї мови");
    case Code::noServerAddress: return QStringLiteral("Не вказано адресу сервера розпізнавання");
    case Code::serverFailed: return QStringLiteral("Сервер розпізнавання відповів помилкою");
    case Code::noMicrophonePermission: return QStringLiteral("Немає дозволу на мікрофон");
    case Code::noMicrophone: return QStringLiteral("мікрофон не знайдено");
    case Code::systemRecognizerSilent: return QStringLiteral("Розпізнавання Apple не відповіло");
    }
    return {};
}

} // namespace tuvela
