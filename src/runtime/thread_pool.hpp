#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/task.hpp"

// The two pools behind `spawn` and `spawn_blocking`. Threads are started when a task finds none
// free, up to the pool's limit; they are detached, so nothing ever waits for them.
namespace zv::runtime::detail {

struct PoolLimits {
    std::size_t max_threads;
    // How long a thread without work stays for the next task; none keeps it for good.
    std::optional<std::chrono::seconds> idle_keep_alive;
};

class ThreadPool {
public:
    explicit ThreadPool(PoolLimits limits) : limits_(limits) {}
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::shared_ptr<TaskCore> task);
    std::size_t capacity() const { return limits_.max_threads; }

private:
    bool start_thread();
    void serve();
    // With the pool's lock held: waits for a task; none when the thread should end.
    std::shared_ptr<TaskCore> next_task(std::unique_lock<std::mutex>& lock);

    const PoolLimits limits_;
    std::mutex mutex_;
    std::condition_variable work_available_;
    std::deque<std::shared_ptr<TaskCore>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_threads_ = 0;
};

// Both live for the whole process and are never destroyed.
ThreadPool& worker_pool();
ThreadPool& blocking_pool();

}  // namespace zv::runtime::detail
