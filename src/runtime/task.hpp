#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// Background tasks. `spawn` runs a short task on the worker pool; `spawn_blocking` runs work that
// may wait a long time (files, pictures, child processes) on a pool that grows on demand, so that
// a job that hangs never holds up the others. Both give a handle; dropping it lets the task run
// on unobserved, joining it gives the task's value or the reason it has none.
//
// The pools are never destroyed and nothing waits for them: at exit, tasks still running end
// with the process.
namespace zv::runtime {

using TaskId = std::uint64_t;

// Why a joined task gave no value: its body threw ("panicked"), or it was cancelled before it
// started.
class JoinError {
public:
    enum class Kind { panicked, cancelled };

    static JoinError panicked(TaskId task, std::optional<std::string> panic_message);
    static JoinError cancelled(TaskId task);

    Kind kind() const { return kind_; }
    TaskId task_id() const { return task_; }
    // The text carried by what the body threw, when it carried one.
    const std::optional<std::string>& panic_message() const { return panic_message_; }

    // "task 7 panicked with message \"boom\"", "task 7 panicked" or "task 7 was cancelled".
    std::string message() const;

private:
    JoinError(Kind kind, TaskId task, std::optional<std::string> panic_message)
        : kind_(kind), task_(task), panic_message_(std::move(panic_message)) {}

    Kind kind_;
    TaskId task_;
    std::optional<std::string> panic_message_;
};

namespace detail {

TaskId next_task_id();

// Must be called inside a catch block: turns the exception being handled into a JoinError.
JoinError join_error_from_current_exception(TaskId task);

// One task as the pools and its handle share it. Exactly one party runs the body: the first to
// claim it (a pool thread, or a joiner that found it still waiting). Cancelling claims it too.
class TaskCore {
public:
    explicit TaskCore(TaskId id) : id_(id) {}
    virtual ~TaskCore() = default;
    TaskCore(const TaskCore&) = delete;
    TaskCore& operator=(const TaskCore&) = delete;

    TaskId id() const { return id_; }

    // Runs the body unless someone else has claimed the task already.
    void run_if_unclaimed() noexcept;
    // Ends a task that has not started with a cancellation; false once it has started.
    bool cancel_if_unclaimed() noexcept;
    bool is_finished() const;
    // Waits for the end of the task; with `may_run_here`, a task that has not started yet is run
    // on the calling thread instead of waiting for a free pool thread.
    void wait(bool may_run_here) noexcept;

protected:
    // Runs the body, records its value or its failure, and releases what the body captured.
    virtual void execute() noexcept = 0;
    void record_failure(JoinError failure) { failure_ = std::move(failure); }
    std::optional<JoinError> take_failure() { return std::exchange(failure_, std::nullopt); }

private:
    bool claim() noexcept;
    void mark_finished() noexcept;

    const TaskId id_;
    mutable std::mutex mutex_;
    std::condition_variable finished_signal_;
    bool claimed_ = false;
    bool finished_ = false;
    std::optional<JoinError> failure_;
};

template <class T>
class TaskResult : public TaskCore {
public:
    using TaskCore::TaskCore;

    std::expected<T, JoinError> take_outcome() {
        if (auto failure = take_failure()) {
            return std::unexpected(std::move(*failure));
        }
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(*value_);
        }
    }

protected:
    template <class Body>
    void run_body(Body& body) {
        if constexpr (std::is_void_v<T>) {
            body();
        } else {
            value_.emplace(body());
        }
    }

private:
    struct NoValue {};
    std::conditional_t<std::is_void_v<T>, NoValue, std::optional<T>> value_;
};

template <class Body, class T>
class TaskJob final : public TaskResult<T> {
public:
    TaskJob(TaskId id, Body body) : TaskResult<T>(id), body_(std::move(body)) {}

private:
    void execute() noexcept override {
        try {
            this->run_body(*body_);
        } catch (...) {
            this->record_failure(join_error_from_current_exception(this->id()));
        }
        body_.reset();
    }

    std::optional<Body> body_;
};

enum class Pool { workers, blocking };

void submit(Pool pool, std::shared_ptr<TaskCore> task);

}  // namespace detail

template <class T>
class JoinHandle {
public:
    explicit JoinHandle(std::shared_ptr<detail::TaskResult<T>> task, bool may_run_in_joiner)
        : task_(std::move(task)), may_run_in_joiner_(may_run_in_joiner) {}
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&&) noexcept = default;
    JoinHandle(const JoinHandle&) = delete;
    JoinHandle& operator=(const JoinHandle&) = delete;
    ~JoinHandle() = default;

    TaskId id() const { return task_->id(); }
    bool is_finished() const { return task_->is_finished(); }

    // Cancels the task if it has not started; a task already running goes on to its end.
    bool cancel() { return task_->cancel_if_unclaimed(); }

    // Waits for the task and gives its value, or why there is none.
    std::expected<T, JoinError> join() && {
        task_->wait(may_run_in_joiner_);
        return task_->take_outcome();
    }

private:
    std::shared_ptr<detail::TaskResult<T>> task_;
    bool may_run_in_joiner_;
};

namespace detail {

template <class Body>
auto spawn_on(Pool pool, Body&& body) {
    using Callable = std::decay_t<Body>;
    using T = std::invoke_result_t<Callable&>;
    static_assert(!std::is_reference_v<T>, "a task gives its value, not a reference into it");
    auto task = std::make_shared<TaskJob<Callable, T>>(next_task_id(), std::forward<Body>(body));
    submit(pool, task);
    // A worker task that waits for another worker task that has not started runs it itself, so
    // that tasks waiting for each other can never use up the worker pool. Blocking work always
    // gets a thread of the blocking pool.
    return JoinHandle<T>(std::move(task), pool == Pool::workers);
}

}  // namespace detail

// Runs `body` on the worker pool. Task ids count from 1 in each process, across both pools.
template <class Body>
auto spawn(Body&& body) {
    return detail::spawn_on(detail::Pool::workers, std::forward<Body>(body));
}

// Runs `body` on the blocking pool, which starts a new thread whenever none is free.
template <class Body>
auto spawn_blocking(Body&& body) {
    return detail::spawn_on(detail::Pool::blocking, std::forward<Body>(body));
}

// The most threads the worker pool runs at once.
std::size_t worker_pool_capacity();

}  // namespace zv::runtime
