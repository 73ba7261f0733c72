#include "Kernel/Causes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tuvela {
namespace {

TEST(NetworkCause, EveryTransportFailureHasAShortUkrainianCause) {
    using E = QNetworkReply::NetworkError;
    const struct {
        E error;
        const char* cause;
    } cases[] = {
        {E::HostNotFoundError, "не знайшов сервер за його назвою"},
        {E::ConnectionRefusedError, "сервер відхилив з'єднання"},
        {E::TimeoutError, "час очікування вичерпано"},
        {E::OperationCanceledError, "час очікування вичерпано"},
        {E::SslHandshakeFailedError, "не вдалося встановити захищене з'єднання"},
        {E::RemoteHostClosedError, "сервер обірвав з'єднання"},
        {E::ProxyConnectionRefusedError, "проксі не відповідає"},
        {E::ProxyTimeoutError, "проксі не відповідає"},
        {E::TooManyRedirectsError, "сервер переадресовує не туди"},
        {E::NetworkSessionFailedError, "немає зв'язку"},
        {E::TemporaryNetworkFailureError, "немає зв'язку"},
        {E::UnknownNetworkError, "немає зв'язку"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(networkCause(c.error), QString::fromUtf8(c.cause)) << int(c.error);
}

TEST(SystemCause, FailedCallsHaveShortUkrainianCauses) {
    EXPECT_EQ(systemCause(ENOENT), "немає такого файлу");
    EXPECT_EQ(systemCause(EACCES), "немає дозволу");
    EXPECT_EQ(systemCause(EPIPE), "програма вже не читає, що їй пишуть");
    EXPECT_EQ(systemCause(EDOM), QString("системна помилка %1").arg(EDOM));
}

} // namespace
} // namespace tuvela
