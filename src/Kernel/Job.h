#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/TuvelaError.h"
#include "Kernel/Wake.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace tuvela {

// An unstructured task: started once, cancellable through its token, and awaitable by any number
// of others, who resume (queued, on their own thread) when it has ended. Its body's result or
// error is kept for them. The task keeps itself alive until its body ends.
template <typename T = void>
class Job : public std::enable_shared_from_this<Job<T>> {
public:
    using Body = std::function<QCoro::Task<T>(Cancel)>;

    static std::shared_ptr<Job> start(Body body) {
        auto job = std::shared_ptr<Job>(new Job());
        launch(job, std::move(body));
        return job;
    }

    void cancel() { token_.cancel(); }
    bool cancelled() const { return token_.cancelled(); }
    const Cancel& token() const { return token_; }

    bool finished() const {
        std::lock_guard guard(lock_);
        return finished_;
    }

    // co_await job->wait(cancel): returns the body's result or rethrows its error. A waiter whose
    // own `cancel` fires first stops waiting (the job goes on) and gets `Cancelled`.
    auto wait(Cancel cancel = never()) {
        struct Awaiter {
            std::shared_ptr<Job> job;
            Cancel cancel;
            std::shared_ptr<Wake> wake;
            std::uint64_t handle = 0;
            bool await_ready() const { return job->finished() || cancel.cancelled(); }
            bool await_suspend(std::coroutine_handle<> coroutine) {
                wake = Wake::here(coroutine);
                {
                    std::lock_guard guard(job->lock_);
                    if (job->finished_)
                        return false;
                    job->waiters_.push_back(wake);
                }
                handle = cancel.onCancel([wake = wake] { wake->fire(); });
                return true;
            }
            T await_resume() {
                cancel.drop(handle);
                {
                    std::lock_guard guard(job->lock_);
                    if (!job->finished_) {
                        std::erase(job->waiters_, wake);
                        throw Cancelled();
                    }
                }
                return job->outcome();
            }
        };
        return Awaiter{this->shared_from_this(), std::move(cancel), nullptr, 0};
    }

private:
    Job() = default;

    static QCoro::Task<void> run(std::shared_ptr<Job> job, Body body) {
        try {
            if constexpr (std::is_void_v<T>)
                co_await body(job->token_);
            else {
                T value = co_await body(job->token_);
                job->value_.emplace(std::move(value));
            }
        } catch (...) {
            job->error_ = std::current_exception();
        }
        std::vector<std::shared_ptr<Wake>> waiters;
        {
            std::lock_guard guard(job->lock_);
            job->finished_ = true;
            waiters.swap(job->waiters_);
        }
        for (auto& wake : waiters)
            wake->fire();
    }

    static void launch(std::shared_ptr<Job> job, Body body) {
        // Detached: the coroutine frees itself when it ends; `job` and `body` live in its frame.
        auto task = run(std::move(job), std::move(body));
        (void)task;
    }

    T outcome() {
        if (error_)
            std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<T>)
            return *value_;
    }

    Cancel token_;
    mutable std::mutex lock_;
    bool finished_ = false;
    std::vector<std::shared_ptr<Wake>> waiters_;
    std::exception_ptr error_;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value_{};
};

// A job that is the child of a task: cancelled when the parent's token fires and when this handle
// goes, so that it never outlives the task that started it.
class ChildJob {
public:
    ChildJob(Cancel parent, Job<>::Body body)
        : job_(Job<>::start(std::move(body))), link_(std::move(parent), job_->token()) {}
    ~ChildJob() { job_->cancel(); }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;
    auto wait() const { return job_->wait(); }

private:
    std::shared_ptr<Job<>> job_;
    CancelLink link_;
};

} // namespace tuvela
