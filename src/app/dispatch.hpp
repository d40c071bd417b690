#pragma once

// The command dispatcher: the one door through which the page reaches the core. It knows the 46
// command names; the commands that answer at once run on the UI thread before it returns, the
// others run as background tasks that answer when they end.

#include "app/command_call.hpp"

#include <string_view>

namespace zv::app {

// Whether the name is one of the 46 commands: compared as bytes, exactly, case included.
bool is_command_name(std::string_view name);

// Takes the call. A known name returns true, whatever the command's outcome: the call is answered
// through its channel, before this returns or later from a task. Any other name returns false and
// the call is released without an answer (the host answers "Command {} not found").
bool dispatch_command(CommandCall call);

}  // namespace zv::app
