#include "Kernel/Wake.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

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
