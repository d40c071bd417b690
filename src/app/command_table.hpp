#pragma once

// The command table: the one list of every command the page may name. Each entry gives the name,
// how the command runs, the arguments it reads (keys, kinds, reading order) and its body:
//
// - synchronous: read, run and answered on the UI thread before the dispatcher returns;
// - asynchronous: moved whole into a background task, which answers when it ends;
// - managed: a long command, never called directly; the page starts it through
//   `start_managed_operation`, and the operation's runner (commands/long_command_runner.hpp) calls
//   the entry, which reads the arguments object of the operation in the declared order and calls
//   the body.

#include "app/command_context.hpp"
#include "app/command_contract.hpp"
#include "commands/long_command_runner.hpp"
#include "json/command_call.hpp"

#include <span>
#include <string_view>

namespace zv::app {

enum class CommandKind { synchronous, asynchronous, managed };

struct Invocation;

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    // Reads the arguments, runs the body and gives the reply; null for a managed command.
    json::Reply (*handler)(const Invocation& call) = nullptr;
    // What the runner of a managed command's operation calls; its `run` is null for any other kind.
    // A managed command whose body this build lacks still reads its arguments, then ends its
    // operation with "Commande longue non disponible : {name}".
    commands::LongCommand long_command{};
    // The command's arguments and result as the front end types them.
    CommandShape (*shape)(std::string_view name, TypeScriptTypes& types) = nullptr;
};

// Every command: the 46 that the page calls directly, then the 31 long ones.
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
