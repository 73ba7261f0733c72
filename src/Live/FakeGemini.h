#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebSocketProtocol>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace tuvela {

// A local stand-in for the live service, for the self-test and the tests: a WebSocket server on
// the loopback address that records every message it receives and answers only the opening
// message. Reached at ws://127.0.0.1:<port>/live. Lives on the thread that made it.
class FakeGemini {
public:
    FakeGemini();
    ~FakeGemini();

    // Which received text gets which reply: the first pair whose needle the text contains.
    // By default a message mentioning "setup" is answered with {"setupComplete":{}}.
    std::vector<std::pair<QString, QString>> answers;

    // Listens on 127.0.0.1 on a port the system picks; none when it cannot.
    std::optional<quint16> start();
    QString address() const;

    // One text message to the newest connection; nothing when there is none.
    void send(const QString& text);
    // Every message received on any connection, in arrival order.
    QStringList messages() const;
    int connections() const { return accepted_; }

    // Breaks the newest connection without a closing handshake.
    void drop();
    // Closes the newest connection with a code and a reason.
    void close(QWebSocketProtocol::CloseCode code, const QString& reason);
    // Closes every connection and stops listening.
    void cancel();

private:
    void accept();
    void received(QWebSocket* from, const QByteArray& bytes);

    std::unique_ptr<QWebSocketServer> server_;
    QPointer<QWebSocket> connection_;
    QList<QPointer<QWebSocket>> all_;
    mutable std::mutex lock_;
    QStringList messages_;
    int accepted_ = 0;
};

} // namespace tuvela
