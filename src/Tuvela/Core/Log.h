#pragma once

#include "Kernel/Clock.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tuvela {

// The program's one diagnostic log: a text file of lines "time text", the time in ISO-8601 UTC.
// Lines are written in order on the log's own thread, so no caller waits for the disk. The file
// holds heard speech: it is readable by the owner only. Past 2,000,000 bytes it starts anew.
class Log {
public:
    static constexpr qint64 limit = 2'000'000;

    explicit Log(QString file, std::shared_ptr<Clock> clock = Clock::system());
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The application's log at Places::log().
    static Log& shared();

    // Receives the text of every line added with `recorded` (the conversation recorder).
    void setRecorder(std::function<void(const QString&)> recorder);

    // Any thread; returns at once. API keys never reach the file or the recorder.
    void add(const QString& text, bool recorded = true);
    // Everything written so far, after every line added before the call; empty when unreadable.
    // Never call it from the log's own thread.
    QByteArray read();

    const QString& url() const { return file_; }

private:
    void loop();
    void write(const QByteArray& line);
    void enqueue(std::function<void()> job);

    QString file_;
    std::shared_ptr<Clock> clock_;
    std::mutex recorderLock_;
    std::function<void(const QString&)> recorder_;

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tuvela
