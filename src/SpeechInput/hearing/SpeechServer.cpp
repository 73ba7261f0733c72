#include "SpeechInput/hearing/SpeechServer.h"

#include "Kernel/Causes.h"
#include "Kernel/TuvelaError.h"
#include "SpeechInput/SpeechError.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QUrl>
#include <QUuid>
#include <qcoro/qcoronetworkreply.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace tuvela {

namespace {

// The key travels only where nobody on the way can read it.
bool safeForKey(const QUrl& url) {
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkAccessManager* sharedNetwork() {
    static QNetworkAccessManager* network = new QNetworkAccessManager();
    return network;
}

} // namespace

SpeechServer::SpeechServer(QString url, QString model, QString key, QString language)
    : url_(std::move(url)), model_(std::move(model)), key_(std::move(key)), language_(std::move(language)),
      network_(sharedNetwork()) {}

QCoro::Task<void> SpeechServer::prepare() { co_return; }

std::optional<SpeechServer::Upload> SpeechServer::upload(const Samples& samples) const {
    const QUrl url(url_, QUrl::StrictMode);
    if (url_.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    Upload up;
    up.boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    const QByteArray crlf = "\r\n";
    const std::map<QByteArray, QString> fields{
        {"model", model_}, {"language", language_}, {"response_format", QStringLiteral("json")}};
    for (const auto& [name, value] : fields) {
        if (value.isEmpty())
            continue;
        up.body += "--" + up.boundary + crlf + "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf +
                   value.toUtf8() + crlf;
    }
    up.body += "--" + up.boundary + crlf + "Content-Disposition: form-data; name=\"file\"; filename=\"a.wav\"" + crlf +
               "Content-Type: audio/wav" + crlf + crlf;
    up.body += Audio::wav(samples, Audio::rate);
    up.body += crlf + "--" + up.boundary + "--" + crlf;

    up.request = QNetworkRequest(url);
    up.request.setTransferTimeout(timeoutMs);
    up.request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + up.boundary);
    if (!key_.isEmpty() && safeForKey(url))
        up.request.setRawHeader("Authorization", "Bearer " + key_.toUtf8());
    return up;
}

QCoro::Task<QString> SpeechServer::text(Samples samples) {
    std::optional<Upload> up = upload(samples);
    if (!up)
        throw SpeechError(SpeechError::Code::noServerAddress);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network_->post(up->request, up->body),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    auto watched = qCoro(reply.get());
    co_await watched.waitForFinished(std::chrono::milliseconds(timeoutMs + 1000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw TuvelaError(QStringLiteral("Сервер розпізнавання недоступний: ") + networkCause(reply->error()));
    if (status != 200)
        throw SpeechError(SpeechError::Code::serverFailed);
    const QByteArray body = reply->readAll();
    const nlohmann::json answer = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!answer.is_object())
        throw SpeechError(SpeechError::Code::serverFailed);
    const auto found = answer.find("text");
    if (found == answer.end() || !found->is_string())
        co_return QString();
    QString text = QString::fromStdString(found->get<std::string>());
    co_return text;
}

} // namespace tuvela
