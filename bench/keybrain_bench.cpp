// How fast the chat-completions brain passes a streamed answer on: a local server on its own
// thread streams one answer of many small pieces per request, and the reader counts what arrives.
// "pieces/s" is answer pieces (event-stream lines with text) per second; "chunks/s" is the
// chunks the reader gets (the pieces of one delivery come as one chunk).

#include "Assistant/KeyBrain.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>

using namespace tuvela;

namespace {

constexpr int pieces = 20000;
const QString piece = QStringLiteral("слово ");

QByteArray event(const QString& text) {
    return QByteArray(R"(data: {"choices":[{"delta":{"content":")") + text.toUtf8() + R"("}}]})" + "\n\n";
}

// A blocking HTTP server on a thread of its own, answering every request with the same stream.
class Server {
public:
    explicit Server(bool separately) : separately_(separately) {
        std::promise<quint16> port;
        auto ready = port.get_future();
        thread_ = std::thread([this, &port] { serve(port); });
        port_ = ready.get();
    }
    ~Server() {
        stopping_ = true;
        // Wake the accept with one last connection.
        QTcpSocket knock;
        knock.connectToHost(QHostAddress::LocalHost, port_);
        knock.waitForConnected(1000);
        thread_.join();
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

private:
    static QByteArray chunk(const QByteArray& bytes) {
        return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    }

    void serve(std::promise<quint16>& port) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray one = chunk(event(piece));
        QByteArray all = head;
        for (int i = 0; i < pieces; ++i)
            all += one;
        all += "0\r\n\r\n";
        while (!stopping_) {
            if (!server.waitForNewConnection(200))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            if (stopping_)
                break;
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
                request += socket->readAll();
            const qsizetype end = request.indexOf("\r\n\r\n");
            const qsizetype at = request.toLower().indexOf("content-length:");
            const qsizetype length = at < 0 ? 0 : request.mid(at + 15, request.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            while (request.size() < end + 4 + length && socket->waitForReadyRead(5000))
                request += socket->readAll();
            if (separately_) {
                socket->write(head);
                for (int i = 0; i < pieces; ++i) {
                    socket->write(one);
                    socket->waitForBytesWritten(5000);
                }
                socket->write("0\r\n\r\n");
            } else {
                socket->write(all);
            }
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
            }
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
        }
    }

    bool separately_;
    std::atomic<bool> stopping_{false};
    quint16 port_ = 0;
    std::thread thread_;
};

QCoro::Task<int> readAll(Chunks stream, std::int64_t* characters) {
    int chunks = 0;
    while (true) {
        auto chunk = co_await stream.next();
        if (!chunk)
            break;
        ++chunks;
        *characters += chunk->size();
    }
    co_return chunks;
}

void stream(benchmark::State& state, bool separately) {
    Server server(separately);
    std::int64_t chunks = 0;
    std::int64_t characters = 0;
    for (auto _ : state) {
        KeyBrain brain(QStringLiteral("sk-bench"), QStringLiteral("qwen/qwen4-35b-a3b"), QStringLiteral("low"),
                       QStringLiteral("bench"), server.base());
        chunks += test::run(readAll(brain.turn(QStringLiteral("go"), std::nullopt), &characters));
    }
    const std::int64_t expected = std::int64_t(state.iterations()) * pieces * piece.size();
    if (characters != expected)
        state.SkipWithError("answer text lost");
    state.counters["pieces/s"] = benchmark::Counter(double(state.iterations()) * pieces, benchmark::Counter::kIsRate);
    state.counters["chunks/s"] = benchmark::Counter(double(chunks), benchmark::Counter::kIsRate);
    state.counters["pieces/chunk"] = double(state.iterations()) * pieces / double(std::max<std::int64_t>(chunks, 1));
}

// The whole answer written at once: the pieces reach the brain in few large deliveries.
void BM_AnswerAtOnce(benchmark::State& state) { stream(state, false); }
// One write per piece, each waited for: many small deliveries, closer to a model's pace.
void BM_AnswerPieceByPiece(benchmark::State& state) { stream(state, true); }

BENCHMARK(BM_AnswerAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnswerPieceByPiece)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
