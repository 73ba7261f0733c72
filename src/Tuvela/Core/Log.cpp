#include "Tuvela/Core/Log.h"

#include "Tuvela/Core/Keychain.h"
#include "Tuvela/Core/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

namespace tuvela {

Log::Log(QString file, std::shared_ptr<Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)), thread_([this] { loop(); }) {}

Log::~Log() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    thread_.join();
}

Log& Log::shared() {
    // Never destroyed, so lines logged while the program exits are still written.
    static Log* log = new Log(Places::log());
    return *log;
}

void Log::setRecorder(std::function<void(const QString&)> recorder) {
    std::lock_guard guard(recorderLock_);
    recorder_ = std::move(recorder);
}

void Log::add(const QString& text, bool recorded) {
    const QString clean = Keychain::redact(text);
    if (recorded) {
        std::function<void(const QString&)> recorder;
        {
            std::lock_guard guard(recorderLock_);
            recorder = recorder_;
        }
        if (recorder)
            recorder(clean);
    }
    const QString stamp = clock_->wall().toUTC().toString(Qt::ISODate);
    QByteArray line = (stamp + QLatin1Char(' ') + clean + QLatin1Char('\n')).toUtf8();
    enqueue([this, line = std::move(line)] { write(line); });
}

QByteArray Log::read() {
    std::promise<QByteArray> done;
    auto content = done.get_future();
    enqueue([this, &done] {
        QFile in(file_);
        done.set_value(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    });
    return content.get();
}

void Log::enqueue(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void Log::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            ready_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void Log::write(const QByteArray& line) {
    const QByteArray path = QFile::encodeName(file_);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && info.st_size > limit)
        ::unlink(path.constData());
    QDir().mkpath(QFileInfo(file_).absolutePath());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A file made by someone else with wider rights is narrowed: it holds what the owner said.
    ::fchmod(fd, 0600);
    qint64 done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

} // namespace tuvela
