#include "SpeechInput/SpeechError.h"

namespace tuvela {

SpeechError::SpeechError(Code code) : TuvelaError(messageOf(code)), code_(code) {}

QString SpeechError::messageOf(Code code) {
    switch (code) {
    case Code::noRecognitionPermission: return QStringLiteral("Немає дозволу на розпізнавання мовлення");
    case Code::systemRecognizerUnavailable: return QStringLiteral("Системне розпізнавання мовлення недоступне на цьому комп'ютері");
    case Code::noServerAddress: return QStringLiteral("Не вказано адресу сервера розпізнавання");
    case Code::serverFailed: return QStringLiteral("Сервер розпізнавання відповів помилкою");
    case Code::noMicrophonePermission: return QStringLiteral("Немає дозволу на мікрофон");
    case Code::noMicrophone: return QStringLiteral("мікрофон не знайдено");
    case Code::systemRecognizerSilent: return QStringLiteral("Системне розпізнавання мовлення не відповіло");
    }
    return {};
}

} // namespace tuvela
