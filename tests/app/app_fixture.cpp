/*
 * Test helpers that run commands through `dispatch_command` and collect their replies. `Answers`
 * keeps one shared block: a mutex, a condition variable, the reply list and the last answering
 * thread id. The delivery callback writes to it from whatever thread answers, and `wait`, `count`
 * and `answering_thread` read it under the same mutex. `dispatch` wraps a fresh `Answers` in a
 * `ReplyChannel`, dispatches, and waits only when the call was taken. `Studio` sets up an
 * application in its temporary folder and turns setup failures and declined calls into exceptions.
 * `ScopedEnv` swaps one environment variable for the object's lifetime.
 */
#include "app_fixture.hpp"

#include "app/command_table.hpp"
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace zv::app::test {

json::ReplyChannel::Delivery Answers::delivery() {
    // The lambda captures the shared pointer by value, so the block stays alive even if the
    // channel answers after this `Answers` is gone. Each reply is appended, the thread id is
    // overwritten by the latest answer, and every waiter is woken.
    return [shared = shared_](CommandReply reply) {
        const std::lock_guard lock(shared->mutex);
        shared->replies.push_back(std::move(reply));
        shared->thread = std::this_thread::get_id();
        shared->arrived.notify_all();
    };
}

CommandReply Answers::wait() {
    std::unique_lock lock(shared_->mutex);
    // The predicate covers spurious wakeups and a reply that arrived before `wait` was called. The
    // first reply is returned by copy and stays in the list, so `count` still includes it.
    shared_->arrived.wait(lock, [&] { return !shared_->replies.empty(); });
    return shared_->replies.front();
}

std::size_t Answers::count() {
    const std::lock_guard lock(shared_->mutex);
    return shared_->replies.size();
}

std::thread::id Answers::answering_thread() {
    const std::lock_guard lock(shared_->mutex);
    return shared_->thread;
}

Dispatched dispatch(const CommandContext& context, std::string name, json::Payload payload) {
    Answers answers;
    json::ReplyChannel reply(name, answers.delivery());
    Dispatched outcome;
    outcome.handled =
        dispatch_command(context, json::CommandCall{std::move(name), std::move(payload), std::move(reply)});
    if (outcome.handled) {
        // Only a taken call is waited for, because a declined call never answers and the wait has
        // no limit.
        outcome.reply = answers.wait();
    }
    // The count is read after the wait, so a taken call reports at least 1. An answer that lands
    // after this point is not counted.
    outcome.answers = answers.count();
    return outcome;
}

Dispatched dispatch(const CommandContext& context, std::string name, std::string_view payload_json) {
    return dispatch(context, std::move(name), json_payload(payload_json));
}

json::Payload json_payload(std::string_view text) { return json::Payload::json(json::Value::parse(text)); }

// The state starts empty, so any command that needs managed state answers with a state error
// instead of running.
CommandContext bare_context() { return CommandContext{std::make_shared<ManagedState>(), &process_event_bus()}; }

Studio::Studio() : context(bare_context()) {
    // `dir` is declared before `context`, so it is already built when setup uses its "data"
    // subfolder. A setup error is thrown so that no test runs against a half-set-up application.
    const auto set_up = setup_application_in(*context.managed, dir / "data");
    if (!set_up) {
        throw std::runtime_error(set_up.error());
    }
}

CommandReply Studio::call(std::string name, std::string_view payload_json) {
    auto outcome = dispatch(context, std::move(name), payload_json);
    if (!outcome.reply) {
        throw std::runtime_error("the command was declined");
    }
    return *outcome.reply;
}

void Studio::poison_catalogue() {
    auto& catalogue = *context.managed->find<commands::AppState>()->catalogue;
    try {
        // Throwing while `held` is still in scope makes the guard unwind through an exception. The
        // catch swallows it, so only the lock's state is left changed.
        const auto held = catalogue.lock_ignoring_poison();
        throw std::runtime_error("failure inside the lock");
    } catch (const std::runtime_error&) {
    }
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The value from `getenv` is copied before `setenv`, which may invalidate that pointer.
    if (const char* previous = std::getenv(name)) {
        previous_ = previous;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    // The previous value is put back, or the variable is removed if it was unset before. `name_`
    // is the caller's pointer, so that string must outlive this object.
    if (previous_) {
        setenv(name_, previous_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

}  // namespace zv::app::test
