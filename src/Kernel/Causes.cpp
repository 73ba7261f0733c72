#include "Kernel/Causes.h"

#include <cerrno>

namespace tuvela {

QString networkCause(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::HostNotFoundError:
        return QStringLiteral("не знайшов сервер за його назвою");
    case E::ConnectionRefusedError:
        return QStringLiteral("сервер відхилив з'єднання");
    case E::TimeoutError:
    case E::OperationCanceledError: // also what a transfer time-out ends with
        return QStringLiteral("час очікування вичерпано");
    case E::SslHandshakeFailedError:
        return QStringLiteral("не вдалося встановити захищене з'єднання");
    case E::RemoteHostClosedError:
        return QStringLiteral("сервер обірвав з'єднання");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError:
        return QStringLiteral("проксі не відповідає");
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
        return QStringLiteral("сервер переадресовує не туди");
    default:
        break;
    }
    return QStringLiteral("немає зв'язку");
}

QString systemCause(int error) {
    switch (error) {
    case ENOENT: return QStringLiteral("немає такого файлу");
    case ENOTDIR: return QStringLiteral("немає такої теки");
    case EACCES:
    case EPERM: return QStringLiteral("немає дозволу");
    case ENOEXEC: return QStringLiteral("це не програма");
    case ETXTBSY: return QStringLiteral("файл програми зайнятий");
    case EPIPE: return QStringLiteral("програма вже не читає, що їй пишуть");
    case ENOMEM: return QStringLiteral("забракло пам'яті");
    case EMFILE:
    case ENFILE: return QStringLiteral("забагато відкритих файлів");
    case EAGAIN: return QStringLiteral("система зараз перевантажена");
    case ENOSPC: return QStringLiteral("немає місця на диску");
    default: break;
    }
    return QStringLiteral("системна помилка %1").arg(error);
}

} // namespace tuvela
