#include "Kernel/Wake.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tuvela {

QObject* threadContext() {
    thread_local QObject context;
    return &context;
}

void post(QObject* context, std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void onMain(std::function<void()> fn) {
    post(QCoreApplication::instance(), std::move(fn));
}

namespace {

// The calls handed to the main thread by threads that wait for them.
struct Handed {
    std::mutex lock;
    std::condition_variable changed;
    struct Call {
        const std::function<void()>* fn;
        bool done = false;
    };
    std::deque<std::shared_ptr<Call>> calls;

    // On the main thread: runs what is waiting, outside the lock.
    void serve() {
        while (true) {
            std::shared_ptr<Call> call;
            {
                std::lock_guard guard(lock);
                if (calls.empty())
                    return;
                call = calls.front();
                calls.pop_front();
            }
            (*call->fn)();
            {
                std::lock_guard guard(lock);
                call->done = true;
            }
            changed.notify_all();
        }
    }
};

Handed& handed() {
    static Handed* all = new Handed; // never destroyed: threads may hand calls over until the end
    return *all;
}

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void onMainWaiting(const std::function<void()>& fn) {
    if (onMainThread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    Handed& all = handed();
    auto call = std::make_shared<Handed::Call>();
    call->fn = &fn;
    {
        std::lock_guard guard(all.lock);
        all.calls.push_back(call);
    }
    all.changed.notify_all();
    onMain([] { handed().serve(); });
    std::unique_lock guard(all.lock);
    all.changed.wait(guard, [&] { return call->done; });
}

void waitServing(const std::function<bool()>& done) {
    Handed& all = handed();
    while (!done()) {
        all.serve();
        std::unique_lock guard(all.lock);
        // `done` has no signal of its own: looked at again every few milliseconds.
        all.changed.wait_for(guard, std::chrono::milliseconds(5), [&] { return !all.calls.empty(); });
    }
    all.serve();
}

std::shared_ptr<Wake> Wake::here(std::coroutine_handle<> handle) {
    return std::shared_ptr<Wake>(new Wake(handle, threadContext()));
}

bool Wake::fire() {
    if (fired_.exchange(true))
        return false;
    auto handle = handle_;
    post(context_, [handle] { handle.resume(); });
    return true;
}

} // namespace tuvela
