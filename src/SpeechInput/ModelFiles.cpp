#include "SpeechInput/ModelFiles.h"

#include "Kernel/Causes.h"
#include "Kernel/TuvelaError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace tuvela {

namespace {

// The owner's words: which file of the model failed means nothing to the owner.
const QString unwritten = QStringLiteral("Не вдалося записати модель на диск: перевір, чи є місце");

bool unreachableHost(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return true;
    default: return false;
    }
}

} // namespace

QCoro::Task<void> fetchModelFiles(QUrl hub, QString folder, QList<ModelFile> files,
                                  std::function<void(double)> progress, QNetworkAccessManager* network) {
    std::unique_ptr<QNetworkAccessManager> own;
    if (!network) {
        own = std::make_unique<QNetworkAccessManager>();
        network = own.get();
    }
    if (!QDir().mkpath(folder))
        throw TuvelaError(QStringLiteral("Не вдалося створити теку для моделі: перевір, чи можна писати в ") + folder);
    qint64 total = 0;
    for (const ModelFile& file : files)
        total += file.size;
    qint64 before = 0;
    auto report = [&](qint64 done) {
        if (progress && total > 0)
            progress(std::min(1.0, double(done) / double(total)));
    };
    for (const ModelFile& file : files) {
        const QString target = QDir(folder).filePath(file.name);
        const QFileInfo info(target);
        if (info.isFile() && info.size() == file.size) {
            before += file.size;
            report(before);
            continue;
        }
        const QString part = target + QStringLiteral(".part");
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw TuvelaError(unwritten);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QNetworkRequest request(hub.resolved(QUrl(file.name)));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network->get(request),
                                                                       [](QNetworkReply* r) { r->deleteLater(); });
        qint64 got = 0;
        bool writeFailed = false;
        bool tooLong = false;
        // Never more than the pinned size: a server that sends more is cut off, not written down.
        auto take = [&](const QByteArray& bytes) {
            if (tooLong)
                return;
            if (got + bytes.size() > file.size) {
                tooLong = true;
                QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
                return;
            }
            hash.addData(bytes);
            if (out.write(bytes) != bytes.size())
                writeFailed = true;
            got += bytes.size();
            report(before + got);
        };
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&, raw = reply.get()] { take(raw->readAll()); });
        auto watched = qCoro(reply.get());
        co_await watched.waitForFinished(std::chrono::hours(6));
        take(reply->readAll());
        out.close();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString fetching = QStringLiteral("Не вдалося завантажити модель: ");
        QString failure;
        bool unreachable = false;
        if (status != 0 && status != 200)
            failure = fetching + QStringLiteral("сервер відповів %1").arg(status);
        else if (tooLong)
            failure = QStringLiteral("Завантажена модель пошкоджена, спробуй ще раз");
        else if (reply->error() != QNetworkReply::NoError) {
            failure = fetching + networkCause(reply->error());
            unreachable = unreachableHost(reply->error());
        }
        else if (writeFailed)
            failure = unwritten;
        else if (got != file.size || hash.result().toHex() != file.sha256)
            failure = QStringLiteral("Завантажена модель пошкоджена, спробуй ще раз");
        if (!failure.isEmpty()) {
            QFile::remove(part);
            if (unreachable)
                throw ModelHostUnreachable(failure);
            throw TuvelaError(failure);
        }
        QFile::remove(target);
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            throw TuvelaError(unwritten);
        }
        before += file.size;
        report(before);
    }
}

} // namespace tuvela
