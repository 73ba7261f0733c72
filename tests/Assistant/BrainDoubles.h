#pragma once

#include "AssistantContracts/Brain.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/LineProcess.h"
#include "support/Tasks.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <vector>

namespace tuvela::test {

// The stand-in agent program speaking `dialect`, logging what it reads into `log`.
inline Launch fakeAgent(const QString& dialect, const QString& log, QStringList arguments = {},
                        QMap<QString, QString> extra = {}) {
    QMap<QString, QString> environment{{"PATH", "/usr/bin:/bin"}, {"FAKE_AGENT_LOG", log}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    arguments.prepend(dialect);
    return Launch{TUVELA_FAKE_AGENT, arguments, environment, "/tmp"};
}

// The lines the stand-in has read so far, parsed.
inline std::vector<Json> readLog(const QString& log) {
    std::vector<Json> lines;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const auto& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.push_back(Json::parse(line.toStdString(), nullptr, false));
    return lines;
}

// An answer being read: its chunks so far, and how it ended.
struct Reading {
    QStringList chunks;
    bool ended = false;
    std::optional<QString> error;
    QString text() const { return chunks.join(QString()); }
};

inline QCoro::Task<void> readInto(Chunks stream, std::shared_ptr<Reading> reading) {
    try {
        while (auto chunk = co_await stream.next())
            reading->chunks << *chunk;
    } catch (...) {
        reading->error = describe(std::current_exception());
    }
    reading->ended = true;
}

// Starts reading `stream` on this thread's event loop.
inline std::shared_ptr<Reading> startReading(Chunks stream) {
    auto reading = std::make_shared<Reading>();
    readInto(std::move(stream), reading);
    return reading;
}

// Starts a brain and gives the error of its start, if any.
template <typename B>
std::optional<QString> startBrain(B& brain) {
    std::optional<QString> error;
    auto task = [&]() -> QCoro::Task<void> {
        try {
            co_await brain.start();
        } catch (...) {
            error = describe(std::current_exception());
        }
    };
    run(task());
    return error;
}

} // namespace tuvela::test

namespace tuvela::test {

// Bytes standing in for a screenshot: not a real picture, but of a real one's size.
inline QByteArray fakeJpeg(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 12345;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// Token counts a brain reported, from any thread. The counts are shared with the sink: a brain
// may still be winding down on its reader's thread when the test that made it ends.
struct TokenLog {
    struct Seen {
        std::mutex lock;
        std::vector<Tokens> tokens;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    TokenSink sink() {
        return [seen = seen](const Tokens& tokens) {
            std::lock_guard guard(seen->lock);
            seen->tokens.push_back(tokens);
        };
    }
    std::vector<Tokens> all() {
        std::lock_guard guard(seen->lock);
        return seen->tokens;
    }
    size_t size() { return all().size(); }
    Tokens last() {
        const std::vector<Tokens> tokens = all();
        return tokens.empty() ? Tokens() : tokens.back();
    }
};

// The lines of the log whose `key` member equals `value`.
inline std::vector<Json> linesWith(const QString& log, const char* key, const std::string& value) {
    std::vector<Json> found;
    for (auto& line : readLog(log))
        if (line.is_object() && line.contains(key) && line[key] == value)
            found.push_back(line);
    return found;
}

} // namespace tuvela::test
