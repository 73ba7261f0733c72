#pragma once

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tuvela::test {

// A local HTTP server that streams server-sent events, one scripted reply per request. It listens
// on 127.0.0.1 only, on a port the system picks, and lives on the thread that made it.
class SseServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const {
            auto it = headers.find(name.toLower());
            return it == headers.end() ? QByteArray() : it->second;
        }
        nlohmann::json json() const { return nlohmann::json::parse(body.toStdString()); }
    };

    enum class End {
        finish, // the last chunk, then the connection closes
        hold,   // the connection stays open for `send`, `finish` and `drop`
        drop,   // the connection closes in the middle of the stream
        mute,   // nothing is ever written, not even the status line
    };

    struct Reply {
        int status = 200;
        QList<QByteArray> pieces; // each written as one HTTP chunk
        End end = End::finish;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    SseServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    quint16 port() const { return server_.serverPort(); }

    void answer(Reply reply) { replies_.push_back(std::move(reply)); }
    const std::vector<Request>& requests() const { return requests_; }
    bool holding() const { return !held_.isNull(); }

    // On the held connection.
    void send(const QByteArray& bytes) {
        if (held_)
            chunk(held_, bytes);
    }
    void finish() {
        if (!held_)
            return;
        held_->write("0\r\n\r\n");
        held_->disconnectFromHost();
        held_ = nullptr;
    }
    void drop() {
        if (!held_)
            return;
        held_->disconnectFromHost();
        held_ = nullptr;
    }

    // An event carrying one JSON object.
    static QByteArray data(const nlohmann::json& object) {
        return QByteArray("data: ") + QByteArray::fromStdString(object.dump()) + "\n\n";
    }
    // The stream's end mark.
    static QByteArray done() { return QByteArrayLiteral("data: [DONE]\n\n"); }
    static QByteArray piece(const QString& text) {
        return data({{"choices", nlohmann::json::array({{{"delta", {{"content", text.toStdString()}}}}})}});
    }
    static QByteArray usage(int prompt, int completion, int cached) {
        return data({{"choices", nlohmann::json::array()},
                      {"usage",
                       {{"prompt_tokens", prompt},
                        {"completion_tokens", completion},
                        {"prompt_tokens_details", {{"cached_tokens", cached}}}}}});
    }

private:
    static void chunk(QTcpSocket* socket, const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        socket->flush();
    }

    void accept(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers[name] = value;
                if (name == "content-length")
                    length = value.toLongLong();
            }
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            requests_.push_back(std::move(request));
            respond(socket);
        });
    }

    void respond(QTcpSocket* socket) {
        Reply reply;
        if (replies_.empty()) {
            reply.status = 500;
        } else {
            reply = std::move(replies_.front());
            replies_.pop_front();
        }
        if (reply.end == End::mute) {
            held_ = socket;
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Status") +
                          "\r\nContent-Type: text/event-stream\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (reply.status != 200 && reply.end == End::finish) {
            // An error body has a length, as the service sends it.
            const QByteArray body = reply.pieces.join();
            socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
        for (const QByteArray& bytes : reply.pieces)
            chunk(socket, bytes);
        held_ = socket;
        if (reply.end == End::finish)
            finish();
        else if (reply.end == End::drop)
            drop();
    }

    QTcpServer server_;
    std::deque<Reply> replies_;
    std::vector<Request> requests_;
    QPointer<QTcpSocket> held_;
};

} // namespace tuvela::test
