/*
 * Implements join errors and the claim-then-finish protocol behind every task. Whoever first sets
 * `claimed_` under the mutex runs or cancels the task. That same party then records the outcome,
 * sets `finished_` and wakes the waiters, so `wait` returns only once the outcome is in place.
 * `submit` hands a core to one of the two process-wide pools. A panic's text is recovered by
 * rethrowing the exception currently being handled.
 */
#include "runtime/task.hpp"

#include <atomic>
#include <exception>
#include <string_view>

#include "runtime/thread_pool.hpp"
#include "text/utf8.hpp"

namespace zv::runtime {
namespace {

void append_escaped(std::string& out, char32_t code_point) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    switch (code_point) {
        case U'"': out += "\\\""; return;
        case U'\\': out += "\\\\"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'\t': out += "\\t"; return;
        case U'\0': out += "\\0"; return;
        default: break;
    }
    if (code_point < 0x20 || code_point == 0x7F) {
        out += "\\u{";
        if (code_point >= 0x10) {
            out += kHexDigits[code_point >> 4];
        }
        out += kHexDigits[code_point & 0x0F];
        out += '}';
        return;
    }
    text::append_utf8(out, code_point);
}

// The message between double quotes, with quotes, backslashes and control characters escaped.
// A sequence that is not UTF-8 becomes U+FFFD: the text goes on into the catalogue and into JSON
// replies, which take only valid UTF-8.
std::string quote_message(std::string_view message) {
    std::string quoted = "\"";
    text::for_each_code_point(message, [&quoted](char32_t code_point) { append_escaped(quoted, code_point); });
    quoted += '"';
    return quoted;
}

std::optional<std::string> message_of_current_exception() {
    try {
        // Rethrows the exception in flight, so this must run inside a catch handler; with no
        // current exception the program terminates.
        throw;
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        // A thrown null pointer carries no text, so message() then says only "panicked".
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    } catch (...) {
        // Any other thrown type carries no text we can read.
        return std::nullopt;
    }
}

}  // namespace

JoinError JoinError::panicked(TaskId task, std::optional<std::string> panic_message) {
    return JoinError(Kind::panicked, task, std::move(panic_message));
}

JoinError JoinError::cancelled(TaskId task) { return JoinError(Kind::cancelled, task, std::nullopt); }

std::string JoinError::message() const {
    std::string text = "task " + std::to_string(task_);
    if (kind_ == Kind::cancelled) {
        return text + " was cancelled";
    }
    if (panic_message_) {
        return text + " panicked with message " + quote_message(*panic_message_);
    }
    return text + " panicked";
}

namespace detail {

TaskId next_task_id() {
    static std::atomic<TaskId> next{1};
    // Relaxed ordering is enough because only uniqueness of the ids matters; the first id handed
    // out is 1.
    return next.fetch_add(1, std::memory_order_relaxed);
}

JoinError join_error_from_current_exception(TaskId task) {
    return JoinError::panicked(task, message_of_current_exception());
}

bool TaskCore::claim() noexcept {
    std::lock_guard lock(mutex_);
    // The exchange returns the previous value, so only the first caller gets true; later runners,
    // cancellers and joiners get false and leave the body alone.
    return !std::exchange(claimed_, true);
}

void TaskCore::mark_finished() noexcept {
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock so a waiter's predicate check cannot miss it; the notify
        // happens after the lock is released.
        finished_ = true;
    }
    finished_signal_.notify_all();
}

void TaskCore::run_if_unclaimed() noexcept {
    if (claim()) {
        execute();
        mark_finished();
    }
}

bool TaskCore::cancel_if_unclaimed() noexcept {
    if (!claim()) {
        return false;
    }
    // The failure is recorded before `finished_` is set, so a joiner woken by `mark_finished`
    // already finds the cancellation in `take_outcome`.
    record_failure(JoinError::cancelled(id_));
    mark_finished();
    return true;
}

bool TaskCore::is_finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void TaskCore::wait(bool may_run_here) noexcept {
    if (may_run_here) {
        // If another party won the claim, this falls through and waits for that party to finish.
        run_if_unclaimed();
    }
    std::unique_lock lock(mutex_);
    finished_signal_.wait(lock, [this] { return finished_; });
}

void submit(Pool pool, std::shared_ptr<TaskCore> task) {
    ThreadPool& target = pool == Pool::workers ? worker_pool() : blocking_pool();
    target.submit(std::move(task));
}

}  // namespace detail

std::size_t worker_pool_capacity() { return detail::worker_pool().capacity(); }

}  // namespace zv::runtime
