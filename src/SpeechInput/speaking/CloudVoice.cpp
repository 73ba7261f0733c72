#include "SpeechInput/speaking/CloudVoice.h"

#include "Kernel/Job.h"
#include "Kernel/TuvelaError.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

namespace tuvela {

namespace {

// A key travels only encrypted, or to this computer itself.
bool safeForKey(const QUrl& url) {
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

CloudVoice::CloudVoice(std::shared_ptr<Clock> clock, VoiceAddresses addresses)
    : clock_(std::move(clock)), addresses_(std::move(addresses)) {}

QCoro::Task<QByteArray> CloudVoice::sound(QString text, VoiceChoice choice, Cancel cancel) {
    const std::optional<VoiceService> service = VoiceKinds::service(choice.kind);
    if (!service)
        throw TuvelaError(VoiceKinds::title(choice.kind) + QStringLiteral(": це не хмарний голос"));
    const QString title = VoiceServices::title(*service);
    if (choice.key.isEmpty())
        throw TuvelaError(title + QStringLiteral(": потрібен ключ"));
    const VoiceRequest made =
        VoiceServices::request(*service, text, choice.name, choice.language, choice.key, choice.region, addresses_);
    if (!made.url.isValid() || !safeForKey(made.url))
        throw TuvelaError(title + QStringLiteral(": ключ надсилається лише захищеним з'єднанням (https)"));

    QNetworkRequest request(made.url);
    for (const auto& [name, value] : made.headers)
        request.setRawHeader(name, value);
    // A redirect would carry the key to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);
    QPointer<QNetworkReply> reply = network_.post(request, made.body);

    // The time-out and the caller's cancel both abort the reply.
    auto timedOut = std::make_shared<bool>(false);
    Cancel finished;
    const std::uint64_t aborting = cancel.onCancel([reply] {
        if (reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    const std::shared_ptr<Clock> clock = clock_;
    const Duration timeout = made.timeout;
    auto watch = Job<>::start([clock, timeout, finished, reply, timedOut](Cancel) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(timeout, finished);
        if (slept && reply) {
            *timedOut = true;
            reply->abort();
        }
    });
    co_await qCoro(reply.data()).waitForFinished();
    finished.cancel();
    cancel.drop(aborting);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = status.isValid() ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (cancel.cancelled())
        throw Cancelled();
    if (*timedOut)
        throw TuvelaError(title + QStringLiteral(": сервіс не відповів за %1 с").arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    if (!status.isValid() && error != QNetworkReply::NoError)
        throw TuvelaError(title + QStringLiteral(": немає зв'язку з сервісом"));
    QByteArray wav = VoiceServices::sound(*service, body, status.isValid() ? status.toInt() : 0);
    co_return wav;
}

} // namespace tuvela
