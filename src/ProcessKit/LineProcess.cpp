/*
 * Runs one child process, turns the lines of its output into JSON objects and reports its end.
 * `start` spawns the child and starts three detached threads: one cuts standard output into lines,
 * one keeps the tail of standard error, and one reaps the child and reports the exit. They share a
 * `Core` with the owner, while `send` writes from the caller's thread. `stop` signals the child
 * and leaves a further thread to kill it if it lingers.
 */
#include "ProcessKit/LineProcess.h"

#include "Kernel/Cancel.h"
#include "Kernel/Causes.h"
#include "Kernel/Plain.h"
#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/Spawn.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tuvela {

namespace {
constexpr int tailLength = 600;
// Standard error is kept longer than the tail shown: escape sequences take room that the owner's
// text does not.
constexpr int rawTailLength = 4 * tailLength;
}

// Held by the `LineProcess` and by each of its threads, so it outlives the owner for as long as a
// thread still reads or waits. The pipes are closed when the last holder lets go, hence no thread
// can find its descriptor closed under it.
struct LineProcess::Core {
    std::shared_ptr<Clock> clock;
    Timing timing;

    // Guards `buffer`, `errorTail` and `errorCut`.
    std::mutex lock;
    // Output bytes after the last newline, kept until a later read completes the line.
    QByteArray buffer;
    QString errorTail;
    bool errorCut = false; // standard error was longer than what is kept

    // One writer at a time.
    std::mutex writeLock;
    int input = -1;
    int output = -1;
    int errors = -1;

    // Guards the pid against reuse: a signal is sent only while the child is not yet reaped.
    std::mutex life;
    pid_t pid = -1;
    bool started = false;
    bool exited = false;
    // Set by the first `stop`, so that repeated calls do not each start a thread.
    bool escalating = false;

    // Cleared by the destructor while the threads may still run, hence atomic; once false, lines
    // and the exit are dropped.
    std::atomic<bool> owned{true};
    std::function<void(const Json&)> onObject;
    std::function<void(int, const QString&)> onExit;

    std::atomic<int> readersLeft{2};
    Cancel drained;
    Cancel ended;

    ~Core() {
        detail::closeQuietly(input);
        detail::closeQuietly(output);
        detail::closeQuietly(errors);
    }

    // Called once by each of the two readers at its end; the second call brings the count to 0 and
    // wakes `awaitExit`.
    void readerDone() {
        if (--readersLeft == 0)
            drained.cancel();
    }

    // A read may end anywhere in a line. With `{"a":1}`, a newline and `{"b"` in the buffer, the
    // first object is delivered and `{"b"` waits for the next read. Lines are collected under the
    // lock but delivered after it, so a slow `onObject` does not hold up others who need the lock.
    void cutLines(const char* data, qsizetype size) {
        QList<QByteArray> lines;
        {
            std::lock_guard guard(lock);
            buffer.append(data, size);
            qsizetype from = 0;
            for (;;) {
                auto at = buffer.indexOf('\n', from);
                if (at < 0)
                    break;
                lines.append(buffer.mid(from, at - from));
                from = at + 1;
            }
            buffer.remove(0, from);
        }
        for (const auto& line : lines)
            deliver(line);
    }

    void deliver(const QByteArray& line) {
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object;
        // blank lines and plain text are thus skipped below.
        Json parsed = Json::parse(line.begin(), line.end(), nullptr, false);
        if (parsed.is_discarded() && !QUtf8StringView(line).isValidUtf8()) {
            // A stray invalid byte costs one character, not the whole message.
            QByteArray clean = QString::fromUtf8(line).toUtf8();
            parsed = Json::parse(clean.begin(), clean.end(), nullptr, false);
        }
        if (!parsed.is_object() || !owned)
            return;
        if (onObject)
            onObject(parsed);
    }

    void readOutput() {
        char chunk[65536];
        for (;;) {
            ssize_t got = ::read(output, chunk, sizeof chunk);
            if (got > 0)
                cutLines(chunk, got);
            else if (got == 0 || errno != EINTR)
                break;
        }
        readerDone();
    }

    void readErrors() {
        // The decoder keeps its state between reads, so a character whose bytes are split over two
        // chunks is still decoded whole.
        QStringDecoder decoder(QStringDecoder::Utf8);
        char chunk[65536];
        for (;;) {
            ssize_t got = ::read(errors, chunk, sizeof chunk);
            if (got > 0) {
                // Read without the lock because this thread alone writes `errorTail`; the lock
                // below is for `awaitExit`, which may read it before this reader is done.
                QString text = errorTail + decoder.decode(QByteArrayView(chunk, got));
                QString kept = tuvela::lastCharacters(text, rawTailLength);
                std::lock_guard guard(lock);
                // Stays true once set: later chunks cannot bring back what was dropped.
                errorCut = errorCut || kept.size() < text.size();
                errorTail = std::move(kept);
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        readerDone();
    }

    void awaitExit() {
        siginfo_t info {};
        // WNOWAIT waits for the exit but leaves the child unreaped, so its pid stays taken. The
        // long wait thus needs no lock, and `stop` can signal meanwhile; the `waitpid` below,
        // under `life`, then returns at once and marks the exit in the same step.
        while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        int status = 0;
        {
            std::lock_guard guard(life);
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
            exited = true;
            status = detail::statusOf(raw);
        }
        ended.cancel();
        // The last lines of output come before the end is reported.
        clock->block(timing.drainLimit, drained);
        QString tail;
        bool cut = false;
        {
            std::lock_guard guard(lock);
            tail = errorTail;
            cut = errorCut;
        }
        if (owned && onExit)
            onExit(status, shownTail(tail, cut).trimmed());
    }

    // `block` answers true when the time ran out before `ended` was cancelled. The child may still
    // be reaped between that answer and the lock, so `exited` is checked again before the kill.
    void escalate() {
        if (clock->block(timing.killAfter, ended)) {
            std::lock_guard guard(life);
            if (!exited)
                ::kill(pid, SIGKILL);
        }
    }
};

LineProcess::LineProcess(Launch launch, std::shared_ptr<Clock> clock, Timing timing)
    : launch_(std::move(launch)), core_(std::make_shared<Core>()) {
    core_->clock = std::move(clock);
    core_->timing = timing;
}

// Sends no signal and waits for no thread: the threads go on with their own hold on `Core`, but
// report nothing more.
LineProcess::~LineProcess() { core_->owned = false; }

void LineProcess::start() {
    System::ignoreBrokenPipes();
    if (launch_.folder.isEmpty())
        throw TuvelaError(QStringLiteral("%1: немає робочої теки").arg(launch_.path));
    {
        std::lock_guard guard(core_->life);
        if (core_->started)
            throw TuvelaError(QStringLiteral("%1: уже запущено").arg(launch_.path));
    }
    if (!QFileInfo(launch_.folder).isDir())
        throw TuvelaError(QStringLiteral("Не вдалося запустити %1: немає теки %2").arg(launch_.path, launch_.folder));
    QString error;
    int code = 0;
    auto spawned = detail::spawn({launch_.path, launch_.arguments, launch_.environment, launch_.folder}, error, &code);
    if (!spawned)
        throw TuvelaError(QStringLiteral("Не вдалося запустити %1: %2").arg(launch_.path, systemCause(code)));
    // The threads use these copies, so setting the public members after `start` has no effect.
    core_->onObject = onObject;
    core_->onExit = onExit;
    {
        std::lock_guard guard(core_->writeLock);
        core_->input = spawned->input;
    }
    core_->output = spawned->output;
    core_->errors = spawned->errors;
    {
        std::lock_guard guard(core_->life);
        core_->pid = spawned->pid;
        core_->started = true;
    }
    // The threads start last, when the descriptors and the pid are in place; they read those
    // without a lock, as nothing changes them afterwards. Each captures `core` rather than `this`,
    // which may be gone before they end.
    auto core = core_;
    std::thread([core] { core->readOutput(); }).detach();
    std::thread([core] { core->readErrors(); }).detach();
    std::thread([core] { core->awaitExit(); }).detach();
}

void LineProcess::send(const Json& object) {
    // Text that is not valid UTF-8 is sent with replacement characters rather than not at all.
    std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The dump has no indentation and escapes newlines inside strings, so this is the one newline
    // in the message and marks its end for the child.
    line.push_back('\n');
    std::lock_guard guard(core_->writeLock);
    if (core_->input < 0)
        throw TuvelaError(QStringLiteral("%1: не запущено").arg(launch_.path));
    if (!detail::writeAll(core_->input, line.data(), qsizetype(line.size())))
        throw TuvelaError(QStringLiteral("%1: %2").arg(launch_.path, systemCause(errno)));
}

bool LineProcess::isRunning() const {
    std::lock_guard guard(core_->life);
    return core_->started && !core_->exited;
}

pid_t LineProcess::pid() const {
    std::lock_guard guard(core_->life);
    return core_->pid;
}

void LineProcess::stop() {
    {
        std::lock_guard guard(core_->life);
        if (!core_->started || core_->exited)
            return;
        ::kill(core_->pid, SIGTERM);
        // A repeated call sends SIGTERM again, but the time until SIGKILL still counts from the
        // first.
        if (core_->escalating)
            return;
        core_->escalating = true;
    }
    auto core = core_;
    std::thread([core] { core->escalate(); }).detach();
}

QString LineProcess::exitMessage(int status, const QString& errorTail) {
    return QStringLiteral("код ") + QString::number(status) + QStringLiteral(". ") + errorTail.trimmed();
}

QString LineProcess::shownTail(const QString& errors, bool cut) {
    // Programs colour their diagnostics even without a terminal; a cut tail would start mid-word.
    const QString plain = withoutEscapes(errors);
    // Counted after the escapes are gone: 650 characters of which 100 are escapes leave 550 and
    // are shown whole, while 700 plain ones are cut to 600 and then trimmed to a whole line or
    // word.
    const QString tail = tuvela::lastCharacters(plain, tailLength);
    return cut || tail.size() < plain.size() ? fromWholeLine(tail) : tail;
}

} // namespace tuvela
