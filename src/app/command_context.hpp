#pragma once

// What the application hands every command: the managed state that setup filled, and the event
// bus through which the core reports progress and outcomes.

#include "app/managed_state.hpp"
#include "runtime/event_bus.hpp"

#include <memory>

namespace zv::app {

// Cheap to copy into a task.
struct CommandContext {
    std::shared_ptr<ManagedState> managed;
    runtime::EventBus* events = nullptr;
};

// The event bus of the process: created on first use, never destroyed (tasks may still emit while
// the process ends).
runtime::EventBus& process_event_bus();

}  // namespace zv::app
