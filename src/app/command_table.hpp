#pragma once

// The command table: the one list of every command the page may name, joined from the entries
// that each area of commands declares (app/command_areas.hpp, app/command_entry.hpp).

#include "app/command_context.hpp"
#include "app/command_entry.hpp"
#include "commands/long_command_runner.hpp"
#include "json/command_call.hpp"

#include <span>
#include <string_view>

namespace zv::app {

// Every command, area after area.
std::span<const CommandEntry> command_table();

// The entry of that exact name (bytes compared, case included), or null.
const CommandEntry* find_command(std::string_view name);

// Whether the page may call the name directly: one of the synchronous and asynchronous commands.
bool is_command_name(std::string_view name);

// Takes the call. A name that the page may call returns true, whatever the command's outcome: the
// call is answered through its channel, before this returns or later from a task. Any other name
// (a long command among them) returns false and the call is released without an answer (the host
// answers "Command {} not found").
bool dispatch_command(const CommandContext& context, json::CommandCall call);

// The managed command of that exact name, as the operation runner calls it; null for any other name.
const commands::LongCommand* find_long_command(std::string_view name);

}  // namespace zv::app
