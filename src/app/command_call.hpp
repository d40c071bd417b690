#pragma once

// One call of the page to a command, as the dispatcher owns it: the name, the arguments, what the
// application hands every command, and the channel through which the call is answered.

#include "app/managed_state.hpp"
#include "json/args.hpp"
#include "runtime/event_bus.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace zv::app {

// A success carries the JSON text of the result; a failure carries one error text.
using CommandReply = std::expected<std::string, std::string>;

// Answers one call exactly once, from whichever thread ends the command. The host's delivery takes
// the answer to the UI thread. Move-only. Answers after the first are ignored; a channel dropped
// without an answer answers with an error, so that the page never waits for ever.
class ReplyChannel {
public:
    using Delivery = std::move_only_function<void(CommandReply)>;

    ReplyChannel(std::string command, Delivery delivery);
    ReplyChannel(ReplyChannel&& other) noexcept;
    ReplyChannel& operator=(ReplyChannel&& other) noexcept;
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;
    ~ReplyChannel();

    void answer(CommandReply reply);

    // Lets the call go without any answer (a name the dispatcher does not know: the host answers).
    void release() noexcept;

    bool is_open() const noexcept { return static_cast<bool>(delivery_); }

private:
    void answer_if_forgotten() noexcept;

    std::string command_;
    Delivery delivery_;
};

// What the application gives every command: the managed state that setup filled, and the event
// bus through which the core reports progress and outcomes. Cheap to copy into a task.
struct CommandContext {
    std::shared_ptr<ManagedState> managed;
    runtime::EventBus* events = nullptr;
};

struct CommandCall {
    std::string name;
    json::Payload payload;
    CommandContext context;
    ReplyChannel reply;
};

// The event bus of the process: created on first use, never destroyed (tasks may still emit while
// the process ends).
runtime::EventBus& process_event_bus();

}  // namespace zv::app
