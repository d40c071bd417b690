/*
 * Routes page command calls by name through a fixed table of 46 routes, each pairing a name with a
 * run mode and a handler. A handler is either an adapter or a run_command instantiation that reads
 * named fields from the payload, in the listed order, and calls a body. dispatch_command finds the
 * route with a length prefilter and a linear search. It then either answers on the calling thread
 * or moves the whole call into a spawned task that answers later. Unknown names get their reply
 * released.
 */
#include "app/dispatch.hpp"

#include "app/adapters.hpp"
#include "app/catalogue_bodies.hpp"
#include "app/media_bodies.hpp"
#include "app/command_runner.hpp"
#include "commands/cards.hpp"
#include "commands/dashboard.hpp"
#include "commands/history.hpp"
#include "commands/links.hpp"
#include "commands/operations.hpp"
#include "commands/projects.hpp"
#include "runtime/task.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zv::app {
namespace {

// The shortest name is "ping", the longest "retry_managed_operation_persistence": anything outside
// is declined without a comparison.
constexpr std::size_t shortest_name = 4;
// These bounds are kept in step with routes by hand. A listed name shorter than 4 or longer than
// 35 bytes would be declined by find_route.
constexpr std::size_t longest_name = 35;

// dispatch_command branches only on as_task; every other value answers inline.
enum class Execution {
    on_ui_thread,  // read, run and answer before the dispatcher returns
    as_task,       // moved whole into a background task, which answers when it ends
};

using CommandHandler = CommandReply (*)(const Invocation&);

// A single row of the table. Since find_route returns the first match, a later row with a repeated
// name is never reached.
struct CommandRoute {
    std::string_view name;
    Execution execution;
    CommandHandler handler;
};

// The body for ping takes no arguments, so its handler lists no argument readers.
std::string pong() { return "pong"; }

// The operation task needs the event bus as well as the catalogue.
std::expected<db::ManagedOperation, std::string> start_managed_operation(const CommandContext& app,
                                                                         const commands::AppState& state,
                                                                         std::string request_id, std::string command,
                                                                         json::Value arguments,
                                                                         std::optional<std::string> project_id) {
    // Wraps the shared state and the bus that app.events points to into the AppContext the
    // operation layer takes; app.events must point to a bus here.
    const commands::AppContext context{state, *app.events};
    // arguments and project_id are moved on, while request_id and command are passed as named
    // values.
    return commands::start_managed_operation(context, request_id, command, std::move(arguments), std::move(project_id));
}

// Each Body and argument list names one run_command instantiation. Its address is a plain
// CommandHandler, so generated handlers and hand-written adapters fit the same field.
template <auto Body, class... Args>
constexpr CommandHandler handler = &run_command<Body, Args...>;

// Short aliases keep each route row on few lines.
constexpr auto ui = Execution::on_ui_thread;
constexpr auto task = Execution::as_task;

// Every command name, with how it runs, its body and its arguments in reading order.
constexpr std::array<CommandRoute, 46> routes{{
    {"ping", ui, handler<&pong>},
    {"check_app_update", task, handler<unavailable, arg::app, arg::pending>},
    {"install_app_update", task,
     handler<unavailable, arg::app, arg::state, arg::pending, arg::text<"expectedVersion">>},
    {"open_message_link", task, handler<&commands::open_message_link, arg::text<"url">>},
    {"list_media_files", ui, handler<&bodies::list_media_files, arg::state, arg::text<"projectId">>},
    {"save_media_rating", ui,
     handler<&bodies::save_media_rating, arg::state, arg::text<"filePath">, arg::integer<"rating">,
             arg::flag<"onlyIfAbsent">>},
    {"list_media_ratings", ui, handler<&bodies::list_media_ratings, arg::state>},
    {"get_studio_settings", ui, handler<&bodies::get_studio_settings, arg::state>},
    {"save_studio_settings", ui, handler<&bodies::save_studio_settings, arg::state, arg::studio_settings>},
    {"load_workspace_draft", ui, &adapters::load_workspace_draft},
    {"save_workspace_draft", ui, &adapters::save_workspace_draft},
    {"export_studio_backup", ui, &adapters::export_studio_backup},
    {"preview_studio_restore", ui, handler<unavailable, arg::text<"directory">>},
    {"restore_studio_backup", ui, &adapters::restore_studio_backup},
    {"check_backup_destination", ui, &adapters::check_backup_destination},
    {"list_removable_volumes", task, &adapters::list_removable_volumes},
    {"start_managed_operation", ui,
     handler<&start_managed_operation, arg::app, arg::state, arg::text<"requestId">, arg::text<"command">,
             arg::any_value<"args">, arg::optional_text<"projectId">>},
    {"get_managed_operation", ui, &adapters::get_managed_operation},
    {"list_managed_operations", ui, &adapters::list_managed_operations},
    {"retry_managed_operation_persistence", ui,
     handler<&commands::retry_managed_operation_persistence, arg::state, arg::text<"id">>},
    {"list_project_operations", ui,
     handler<&commands::list_project_operations_locked, arg::state, arg::text<"projectId">,
             arg::optional_count<"limit">, arg::optional_count<"offset">>},
    {"get_project_operation", ui, &adapters::get_project_operation},
    {"list_project_reports", ui,
     handler<&commands::list_project_reports_locked, arg::state, arg::text<"projectId">,
             arg::optional_count<"limit">, arg::optional_count<"offset">>},
    {"get_project_report", ui,
     handler<&commands::get_project_report_locked, arg::state, arg::text<"projectId">, arg::text<"id">>},
    {"get_project", ui, handler<&commands::get_project, arg::state, arg::text<"id">>},
    {"list_projects", ui, handler<&commands::list_projects, arg::state>},
    {"create_project_structure", ui, handler<&commands::create_project_structure, arg::state, arg::project_input>},
    {"create_teaser_structure", ui, &adapters::create_teaser_structure},
    {"list_memory_cards", ui, handler<&commands::list_memory_cards, arg::state>},
    {"create_memory_card", ui, &adapters::create_memory_card},
    {"update_memory_card", ui, &adapters::update_memory_card},
    {"record_card_backup", ui, &adapters::record_card_backup},
    {"record_card_error", ui, &adapters::record_card_error},
    {"delete_memory_card", ui, &adapters::delete_memory_card},
    {"list_testimonials", ui, &adapters::list_testimonials},
    {"create_testimonial", ui, &adapters::create_testimonial},
    {"delete_testimonial", ui, &adapters::delete_testimonial},
    {"list_followup_clients", ui, &adapters::list_followup_clients},
    {"create_followup_client", ui, &adapters::create_followup_client},
    {"update_followup_steps", ui, &adapters::update_followup_steps},
    {"delete_followup_client", ui, &adapters::delete_followup_client},
    {"get_dashboard_summary", ui, handler<&commands::get_dashboard_summary, arg::state>},
    {"list_web_presets", ui, &adapters::list_web_presets},
    {"list_delivery_presets", ui, &adapters::list_delivery_presets},
    {"get_media_thumbnail", task,
     handler<&bodies::get_media_thumbnail, arg::app, arg::state, arg::text<"filePath">, arg::text<"mediaType">,
             arg::text<"extension">,
             arg::size<"sizeBytes">>},
    {"read_media_exif", task, handler<unavailable, arg::state, arg::text<"fileId">>},
}};

const CommandRoute* find_route(std::string_view name) {
    // For example, "ping" (4 bytes) passes and matches the first row, while "pin" (3 bytes)
    // returns null before any comparison.
    if (name.size() < shortest_name || name.size() > longest_name) {
        return nullptr;
    }
    // The match is an exact byte comparison of the projected name field, row by row.
    const auto found = std::ranges::find(routes, name, &CommandRoute::name);
    return found == routes.end() ? nullptr : &*found;
}

CommandReply carry_out(CommandHandler handler, const CommandCall& call) {
    // Builds the Invocation from the call's name, payload and context. The reply is returned
    // unanswered, so each caller decides when to answer it.
    return handler(Invocation{call.name, call.payload, call.context});
}

// The task owns the call; nothing waits for it or collects its outcome.
void start_task(CommandHandler handler, CommandCall call) {
    // The lambda takes ownership of the call, so its payload and reply still exist when the task
    // runs after dispatch_command has returned. The handler is a plain function pointer and is
    // copied. The lambda is mutable so its own call is not const inside the body.
    runtime::spawn([handler, call = std::move(call)]() mutable { call.reply.answer(carry_out(handler, call)); });
}

}  // namespace

// Uses the same lookup as dispatch_command, so true here means dispatch would accept the call.
bool is_command_name(std::string_view name) { return find_route(name) != nullptr; }

bool dispatch_command(CommandCall call) {
    const CommandRoute* route = find_route(call.name);
    if (route == nullptr) {
        // Releasing rather than answering means no handler runs and no reply is sent from here.
        call.reply.release();
        return false;
    }
    if (route->execution == Execution::as_task) {
        // The call is moved into the task and must not be touched in this function afterwards.
        start_task(route->handler, std::move(call));
    } else {
        // The handler runs on the calling thread and the answer is sent before returning.
        call.reply.answer(carry_out(route->handler, call));
    }
    return true;
}

}  // namespace zv::app
