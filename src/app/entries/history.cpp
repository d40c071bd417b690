/*
 * Registers four synchronous commands over a project's stored operations and reports. Each is
 * keyed by projectId.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/history.hpp"

#include <array>

namespace zv::app {
namespace {

// The page-facing names drop the bodies' `_locked` suffix. The list calls take optional limit and
// offset counts, while the get calls take an id.
constexpr std::array kHistoryCommands{
    call<&commands::list_project_operations_locked, arg::state, arg::text<"projectId">, arg::optional_count<"limit">,
         arg::optional_count<"offset">>("list_project_operations", kSynchronous),
    call<&commands::get_project_operation_locked, arg::state, arg::text<"projectId">, arg::text<"id">>(
        "get_project_operation", kSynchronous),
    call<&commands::list_project_reports_locked, arg::state, arg::text<"projectId">, arg::optional_count<"limit">,
         arg::optional_count<"offset">>("list_project_reports", kSynchronous),
    call<&commands::get_project_report_locked, arg::state, arg::text<"projectId">, arg::text<"id">>(
        "get_project_report", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> history_commands() { return kHistoryCommands; }

}  // namespace zv::app
