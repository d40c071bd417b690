#pragma once

// The program as both hosts run it: one command context for the whole process, the start-up that
// fills it, and the door through which every call of the page enters.

#include "app/command_context.hpp"
#include "app/page_events.hpp"
#include "commands/app_update.hpp"
#include "json/command_call.hpp"

#include <expected>
#include <string>

namespace zv::app {

// The managed state and the event bus of the process; never destroyed.
const CommandContext& process_context();

// The host's setup hook: raises the process's limit of open files to its hard limit, makes a write
// past its file-size limit fail rather than end the process, gives the runner the long commands'
// bodies, lets the core's page events reach `sink`, keeps where updates come from, then runs setup
// on the process's managed state.
// Gives the fatal text on failure.
std::expected<void, std::string> start_program(PageEventSink sink, commands::UpdateSource updates = {});

// Hands one call of the page to the command table with the process's context. A name that the page
// may not call (see is_command_name, which a host asks first so that it keeps its own answer for
// it) returns false and releases the call unanswered.
bool enter_command(json::CommandCall call);

}  // namespace zv::app
