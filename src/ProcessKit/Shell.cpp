/*
 * Runs a program to its end on a worker thread and hands the result to a coroutine through a
 * one-item stream. `runNow` spawns the program, feeds its input, reaps it and gathers what two
 * reader threads collected. The time limit and the cancellation both go through `endTree`, and the
 * shared `Run` keeps its state alive until the last of these threads is done.
 */
#include "ProcessKit/Shell.h"

#include "Kernel/Stream.h"
#include "ProcessKit/Launch.h"
#include "ProcessKit/Spawn.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tuvela::Shell {

namespace {

// What the run, its readers, its time-out and its cancellation share.
struct Run {
    std::shared_ptr<Clock> clock;
    Timing timing;

    // Guards the pid against reuse: signals go out only while the program is not yet reaped.
    std::mutex life;
    pid_t pid = -1;
    bool started = false;
    bool exited = false;
    // Makes a time-out and a cancellation that both arrive count as one ending.
    bool ending = false;
    // Asked to end before it started: it is never started.
    bool stopped = false;
    std::atomic<bool> late = false;
    Cancel ended;

    std::mutex lock;
    QByteArray output, errors;
    bool outputDone = false, errorsDone = false;
    Cancel readersDone;

    // Ends the whole tree; escalates to SIGKILL when it is still running after `killAfter`.
    void endTree(const std::shared_ptr<Run>& self) {
        {
            std::lock_guard guard(life);
            if (!started) {
                stopped = true;
                return;
            }
            if (exited || ending)
                return;
            ending = true;
            System::end(pid);
        }
        std::thread([self] {
            if (!self->clock->block(self->timing.killAfter, self->ended))
                return;
            std::lock_guard guard(self->life);
            if (self->exited)
                return;
            // The group is signalled as well because a process whose parent has exited is no
            // longer found as a descendant, yet may still be in the group.
            System::end(self->pid, SIGKILL);
            ::kill(-self->pid, SIGKILL);
        }).detach();
    }

    // Reads to the end without the lock and stores the bytes in one step, so `runNow` sees a
    // stream whole or not at all.
    void read(int fd, bool isOutput) {
        QByteArray bytes;
        detail::readAll(fd, bytes);
        ::close(fd);
        std::lock_guard guard(lock);
        (isOutput ? output : errors) = std::move(bytes);
        (isOutput ? outputDone : errorsDone) = true;
        if (outputDone && errorsDone)
            readersDone.cancel();
    }
};

// Blocks its thread until the program has ended. A failed start is not thrown but returned, with
// status -1 and the reason in `errors`.
Result runNow(const std::shared_ptr<Run>& run, const QString& path, const QStringList& arguments,
              const std::optional<QString>& input, double timeout,
              const std::optional<QMap<QString, QString>>& environment) {
    QString error;
    detail::SpawnRequest request;
    request.path = path;
    request.arguments = arguments;
    request.environment = environment;
    request.ownGroup = true;
    std::optional<detail::Spawned> spawned;
    {
        // Held across the spawn, so a cancellation comes either before it and prevents the start,
        // or after it and finds a pid to signal.
        std::lock_guard guard(run->life);
        if (run->stopped)
            return Result{{}, QStringLiteral("cancelled before it started"), -1};
        spawned = detail::spawn(request, error);
        if (spawned) {
            run->pid = spawned->pid;
            run->started = true;
        }
    }
    if (!spawned)
        return Result{{}, error, -1};

    std::thread([run, timeout] {
        auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeout));
        if (run->clock->block(limit, run->ended)) {
            // Set before the signal goes out, so that it is already true when the program ends
            // because of it.
            run->late = true;
            run->endTree(run);
        }
    }).detach();
    // Both readers run before any input is written: a program that prints while it reads could
    // otherwise fill its output pipe and stop reading, leaving both sides waiting.
    int out = spawned->output, err = spawned->errors;
    std::thread([run, out] { run->read(out, true); }).detach();
    std::thread([run, err] { run->read(err, false); }).detach();

    if (input) {
        QByteArray bytes = input->toUtf8();
        detail::writeAll(spawned->input, bytes.constData(), bytes.size());
    }
    // Gives the program its end of input; one that reads to the end, such as `cat`, would
    // otherwise not finish.
    detail::closeQuietly(spawned->input);

    siginfo_t info {};
    // Waits without reaping, so the pid stays valid for `endTree`, which can take `life` during
    // the wait.
    while (::waitid(P_PID, id_t(spawned->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
        std::lock_guard guard(run->life);
        int raw = 0;
        while (::waitpid(spawned->pid, &raw, 0) < 0 && errno == EINTR) {
        }
        run->exited = true;
        status = detail::statusOf(raw);
    }
    run->ended.cancel();

    run->clock->block(run->timing.drainLimit, run->readersDone);
    std::lock_guard guard(run->lock);
    Result result;
    result.status = status;
    result.late = run->late;
    // A stream still open after `drainLimit`, for example held by a descendant, is left empty in
    // the result.
    if (run->outputDone)
        result.output = QString::fromUtf8(run->output);
    if (run->errorsDone)
        result.errors = QString::fromUtf8(run->errors);
    return result;
}

} // namespace

QCoro::Task<Result> run(QString path, QStringList arguments, std::optional<QString> input, double timeout,
                        Cancel cancel, std::shared_ptr<Clock> clock, Timing timing,
                        std::optional<QMap<QString, QString>> environment) {
    System::ignoreBrokenPipes();
    auto state = std::make_shared<Run>();
    state->clock = std::move(clock);
    state->timing = timing;
    auto handle = cancel.onCancel([state] { state->endTree(state); });

    auto [stream, feed] = Stream<Result>::make();
    // `runNow` blocks, so it gets a thread of its own and the coroutine's thread stays free while
    // it awaits the stream.
    std::thread([state, feed = feed, path, arguments, input, timeout, environment]() mutable {
        feed.yield(runNow(state, path, arguments, input, timeout, environment));
        feed.finish();
    }).detach();
    auto finished = stream.next();
    auto result = co_await finished;
    // The run is over, so a later cancellation has nothing to end and the handler's hold on
    // `state` is not needed.
    cancel.drop(handle);
    Result done = result ? *result : Result{};
    co_return done;
}

} // namespace tuvela::Shell
