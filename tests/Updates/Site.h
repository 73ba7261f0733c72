#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: every request is answered by
// `answer`, and kept in `requests`.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace tuvela::test {

struct SiteRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct SiteResponse {
    int status = 200;
    QByteArray body;
    bool drop = false; // the connection is cut instead of answered
};

class Site {
public:
    std::function<SiteResponse(const SiteRequest&)> answer = [](const SiteRequest&) { return SiteResponse{404, {}}; };
    QList<SiteRequest> requests;

    Site() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path = QStringLiteral("/release/")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket* socket, QByteArray& buffer) {
        qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        SiteRequest request;
        QList<QByteArray> lines = buffer.left(end).split('\n');
        QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests << request;
        SiteResponse response = answer(request);
        if (response.drop) {
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Length: " +
                          QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

} // namespace tuvela::test
