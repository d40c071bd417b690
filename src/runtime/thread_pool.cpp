#include "runtime/thread_pool.hpp"

#include <algorithm>
#include <exception>
#include <thread>

namespace zv::runtime::detail {
namespace {

// Short tasks mostly wait for each other or for a blocking job; a few threads per core suffice,
// and a joiner runs a task that found no free thread itself.
std::size_t worker_thread_limit() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }

// High enough that hung jobs never starve the others in practice, low enough that a runaway
// caller cannot exhaust the system's threads.
constexpr std::size_t kBlockingThreadLimit = 512;
constexpr std::chrono::seconds kBlockingIdleKeepAlive{10};

}  // namespace

void ThreadPool::submit(std::shared_ptr<TaskCore> task) {
    std::shared_ptr<TaskCore> unstartable;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        if (idle_threads_ >= queue_.size()) {
            work_available_.notify_one();
            return;
        }
        if (threads_ < limits_.max_threads && !start_thread() && threads_ == 0) {
            // No thread at all can take it: end it now rather than leave its joiner waiting.
            unstartable = std::move(queue_.back());
            queue_.pop_back();
        }
    }
    if (unstartable) {
        unstartable->cancel_if_unclaimed();
    }
}

bool ThreadPool::start_thread() {
    try {
        std::thread([this] { serve(); }).detach();
    } catch (const std::exception&) {
        // The system refused a thread (EAGAIN) or its state could not be allocated.
        return false;
    }
    ++threads_;
    return true;
}

std::shared_ptr<TaskCore> ThreadPool::next_task(std::unique_lock<std::mutex>& lock) {
    const auto has_work = [this] { return !queue_.empty(); };
    ++idle_threads_;
    if (limits_.idle_keep_alive) {
        work_available_.wait_for(lock, *limits_.idle_keep_alive, has_work);
    } else {
        work_available_.wait(lock, has_work);
    }
    --idle_threads_;
    if (queue_.empty()) {
        return nullptr;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    return task;
}

void ThreadPool::serve() {
    std::unique_lock lock(mutex_);
    while (auto task = next_task(lock)) {
        lock.unlock();
        task->run_if_unclaimed();
        task.reset();
        lock.lock();
    }
    --threads_;
}

ThreadPool& worker_pool() {
    static ThreadPool* const kInstance = new ThreadPool({worker_thread_limit(), std::nullopt});
    return *kInstance;
}

ThreadPool& blocking_pool() {
    static ThreadPool* const kInstance = new ThreadPool({kBlockingThreadLimit, kBlockingIdleKeepAlive});
    return *kInstance;
}

}  // namespace zv::runtime::detail
