#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "app/command_table.hpp"
#include "commands/operations.hpp"

#include <array>

namespace zv::app {
namespace {

// What `start_managed_operation` finds a long command through: the command table.
struct long_commands {
    using type = commands::LongCommandLookup;
    static json::Result<type> read(const Invocation& /*call*/) { return &find_long_command; }
};

constexpr std::array kOperationsCommands{
    call<&commands::start_managed_operation, arg::context, long_commands, arg::text<"requestId">, arg::text<"command">,
         arg::any_value<"args">, arg::optional_text<"projectId">>("start_managed_operation", kSynchronous),
    call<&commands::get_managed_operation, arg::state, arg::text<"id">>("get_managed_operation", kSynchronous),
    // An absent limit stays absent: the default and the bounds are the body's.
    call<&commands::list_managed_operations, arg::state, arg::optional_count<"limit">>("list_managed_operations",
                                                                                       kSynchronous),
    call<&commands::retry_managed_operation_persistence, arg::state, arg::text<"id">>(
        "retry_managed_operation_persistence", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> operations_commands() { return kOperationsCommands; }

}  // namespace zv::app
