#pragma once

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>

class QObject;

namespace tuvela {

// A context object living on the calling thread, for queued calls back to it.
// The main thread's is the one behind `onMain`.
QObject* threadContext();

// Runs `fn` on the main thread (queued, even when called there).
void onMain(std::function<void()> fn);
// Runs `fn` on the thread of `context` (queued).
void post(QObject* context, std::function<void()> fn);

// Runs `fn` on the main thread and waits until it has run (at once when called there). A main
// thread that itself waits for other threads through `waitServing` runs these calls meanwhile,
// so a worker that needs the main thread never deadlocks a main thread that waits for the worker.
void onMainWaiting(const std::function<void()>& fn);
// On the main thread: waits until `done()` holds, running meanwhile the calls that other threads
// hand over through `onMainWaiting`. Nothing else of the event loop runs.
void waitServing(const std::function<bool()>& done);

// One-shot resumption of a suspended coroutine on the thread that suspended it. Any thread may
// fire it, any number of times; the coroutine resumes once, from that thread's event loop.
class Wake {
public:
    static std::shared_ptr<Wake> here(std::coroutine_handle<> handle);
    // True for the call that scheduled the resumption.
    bool fire();

private:
    Wake(std::coroutine_handle<> handle, QObject* context) : handle_(handle), context_(context) {}
    std::coroutine_handle<> handle_;
    QObject* context_;
    std::atomic<bool> fired_{false};
};

// co_await Later{}: gives the event loop a turn; the coroutine goes on from the next iteration.
struct Later {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) { Wake::here(coroutine)->fire(); }
    void await_resume() const noexcept {}
};

} // namespace tuvela
