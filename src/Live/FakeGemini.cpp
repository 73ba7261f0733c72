#include "Live/FakeGemini.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tuvela {

FakeGemini::FakeGemini()
    : answers{{QStringLiteral("\"setup\""), QStringLiteral("{\"setupComplete\":{}}")}} {}

FakeGemini::~FakeGemini() { cancel(); }

std::optional<quint16> FakeGemini::start() {
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("fake"), QWebSocketServer::NonSecureMode);
    server_->setMaxPendingConnections(8);
    // Loopback only: the fake answers anyone who connects.
    if (!server_->listen(QHostAddress::LocalHost, 0) || server_->serverPort() == 0) {
        server_.reset();
        return std::nullopt;
    }
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, server_.get(), [this] { accept(); });
    return server_->serverPort();
}

QString FakeGemini::address() const {
    return server_ ? QStringLiteral("ws://127.0.0.1:%1/live").arg(server_->serverPort()) : QString();
}

void FakeGemini::accept() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(server_.get());
        socket->setMaxAllowedIncomingMessageSize(33554432);
        ++accepted_;
        connection_ = socket;
        all_.append(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [this, socket](const QString& text) { received(socket, text.toUtf8()); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                         [this, socket](const QByteArray& bytes) { received(socket, bytes); });
    }
}

void FakeGemini::received(QWebSocket*, const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    {
        std::lock_guard guard(lock_);
        messages_.append(text);
    }
    for (const auto& [needle, reply] : answers)
        if (text.contains(needle)) {
            send(reply);
            break;
        }
}

void FakeGemini::send(const QString& text) {
    if (connection_)
        connection_->sendTextMessage(text);
}

QStringList FakeGemini::messages() const {
    std::lock_guard guard(lock_);
    return messages_;
}

void FakeGemini::drop() {
    if (connection_)
        connection_->abort();
}

void FakeGemini::close(QWebSocketProtocol::CloseCode code, const QString& reason) {
    if (connection_)
        connection_->close(code, reason);
}

void FakeGemini::cancel() {
    for (const auto& socket : std::as_const(all_))
        if (socket)
            socket->abort();
    all_.clear();
    connection_.clear();
    if (server_)
        server_->close();
}

} // namespace tuvela
