#include "app/command_table.hpp"

#include "app/command_runner.hpp"
#include "app/page_events.hpp"
#include "commands/album.hpp"
#include "commands/app_update.hpp"
#include "commands/backup.hpp"
#include "commands/before_after.hpp"
#include "commands/brand.hpp"
#include "commands/card_fields.hpp"
#include "commands/cards.hpp"
#include "commands/coverage.hpp"
#include "commands/catalogue_stores.hpp"
#include "commands/dashboard.hpp"
#include "commands/delivery.hpp"
#include "commands/duplicates.hpp"
#include "commands/followup.hpp"
#include "commands/gallery.hpp"
#include "commands/history.hpp"
#include "commands/links.hpp"
#include "commands/media_scan.hpp"
#include "commands/media_sort.hpp"
#include "commands/operations.hpp"
#include "commands/portfolio.hpp"
#include "commands/presets.hpp"
#include "commands/projects.hpp"
#include "commands/raw_previews.hpp"
#include "commands/selection_export.hpp"
#include "commands/studio_backup.hpp"
#include "commands/teaser.hpp"
#include "commands/testimonials.hpp"
#include "commands/thumbnails.hpp"
#include "commands/video_markers.hpp"
#include "commands/web_optimize.hpp"
#include "runtime/task.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <utility>

namespace zv::app {
namespace {

// The shortest name is "ping", the longest "retry_managed_operation_persistence": anything outside
// is declined without a comparison.
constexpr std::size_t kShortestName = 4;
constexpr std::size_t kLongestName = 35;

constexpr auto kSynchronous = CommandKind::synchronous;
constexpr auto kAsynchronous = CommandKind::asynchronous;

std::string pong() { return "pong"; }

// The listing comes back already written as the JSON array of the reply.
std::expected<JsonText, std::string> removable_volumes() {
    auto listed = commands::list_removable_volumes();
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    return JsonText{std::move(*listed)};
}

std::expected<JsonText, std::string> check_update(const CommandContext& /*app*/, const PendingUpdate& pending) {
    if (!pending.source) {
        return std::unexpected(
            commands::update_error_text({commands::UpdateErrorKind::failed, "aucune adresse de mise à jour"}));
    }
    auto checked = commands::check_app_update(*pending.source, *pending.found);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return JsonText{std::move(*checked)};
}

// Each chunk of the download is told to the page; an event that cannot be emitted is let go.
std::expected<void, std::string> install_update(const CommandContext& app, const commands::AppState& state,
                                                const PendingUpdate& pending, const std::string& expected_version) {
    if (!pending.source) {
        return std::unexpected(
            commands::update_error_text({commands::UpdateErrorKind::failed, "aucune adresse de mise à jour"}));
    }
    commands::InstallEffects effects;
    effects.emit_progress = [events = app.events](std::string_view payload) {
        if (events != nullptr) static_cast<void>(events->emit_json_text(kUpdateProgressEvent, payload));
    };
    return commands::install_app_update(*pending.source, *pending.found, state, expected_version, effects);
}

template <class Arg>
concept PageArgument = requires {
    Arg::key;
    Arg::optional;
};

template <class T>
struct outcome_value {
    using type = T;
};
template <class T>
struct outcome_value<std::expected<T, std::string>> {
    using type = T;
};

// The front end's view of a command: the arguments read from the page's payload, and the result
// its body gives (a body written as JSON text declares the type itself).
template <Key Declared, auto Body, class... Args>
CommandShape shape_of(std::string_view /*name*/, TypeScriptTypes& types) {
    CommandShape shape;
    [[maybe_unused]] auto add = [&]<class Arg>() {
        if constexpr (PageArgument<Arg>) {
            shape.arguments.push_back(
                ArgumentShape{std::string(Arg::key), types.of<typename Arg::type>(), Arg::optional});
        }
    };
    (add.template operator()<Args>(), ...);
    if constexpr (Declared.view().size() > 0) {
        shape.result = std::string(Declared.view());
    } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Body)>, Unavailable>) {
        shape.result = "unknown";
    } else {
        using Outcome = std::remove_cvref_t<std::invoke_result_t<decltype(Body), typename Args::type...>>;
        shape.result = types.of<typename outcome_value<Outcome>::type>();
    }
    return shape;
}

// A long command's arguments are those its entry reads from the operation's arguments object; its
// result is the operation's summary, which the page reads as the tool's own record.
template <class... Args>
CommandShape long_shape(std::string_view /*name*/, TypeScriptTypes& types) {
    CommandShape shape;
    (shape.arguments.push_back(ArgumentShape{std::string(Args::key), types.of<typename Args::type>(), Args::optional}),
     ...);
    shape.result = "unknown";
    return shape;
}

// What `start_managed_operation` finds a long command through: this table.
struct long_commands {
    using type = commands::LongCommandLookup;
    static json::Result<type> read(const Invocation& /*call*/) { return &find_long_command; }
};

// A command that the page calls directly, declared by its body and its argument kinds in reading
// order. `Declared` names the result's type when the body writes its own JSON text.
template <auto Body, class... Args>
constexpr CommandEntry call(std::string_view name, CommandKind kind) {
    return CommandEntry{name, kind, &run_command<Body, Args...>, {}, &shape_of<"", Body, Args...>};
}

template <Key Declared, auto Body, class... Args>
constexpr CommandEntry call_written(std::string_view name, CommandKind kind) {
    return CommandEntry{name, kind, &run_command<Body, Args...>, {}, &shape_of<Declared, Body, Args...>};
}

// Whether a long command works on the operation's project.
enum class Project { optional, required };

// A long command, declared by its body and its argument kinds in reading order.
template <auto Body, class... Args>
constexpr CommandEntry managed(std::string_view name, Project project = Project::optional) {
    return CommandEntry{name, CommandKind::managed, nullptr,
                        commands::LongCommand{name, project == Project::required, &run_long<Body, Args...>},
                        &long_shape<Args...>};
}

const std::array<CommandEntry, 77> kTable{{
    call<&pong>("ping", kSynchronous),
    call_written<
        "{ currentVersion: string; available: { version: string; notes: string | null; date: string | null } | null }",
        &check_update, arg::app, arg::pending>("check_app_update", kAsynchronous),
    call<&install_update, arg::app, arg::state, arg::pending, arg::text<"expectedVersion">>("install_app_update",
                                                                                            kAsynchronous),
    call<&commands::open_message_link, arg::text<"url">>("open_message_link", kAsynchronous),
    call<&commands::list_media_files, arg::state, arg::text<"projectId">>("list_media_files", kSynchronous),
    call<&commands::save_media_rating, arg::state, arg::text<"filePath">, arg::integer<"rating">,
         arg::flag<"onlyIfAbsent">>("save_media_rating", kSynchronous),
    call<&commands::list_media_ratings, arg::state>("list_media_ratings", kSynchronous),
    call<&commands::get_studio_settings, arg::state>("get_studio_settings", kSynchronous),
    call<&commands::save_studio_settings, arg::state, arg::studio_settings>("save_studio_settings", kSynchronous),
    call<&commands::load_workspace_draft, arg::state, arg::text<"workspaceKey">, arg::text<"moduleName">>(
        "load_workspace_draft", kSynchronous),
    call<&commands::save_workspace_draft, arg::state, arg::text<"workspaceKey">, arg::text<"moduleName">,
         arg::integer<"expectedRevision">, arg::text<"contentJson">>("save_workspace_draft", kSynchronous),
    call<&commands::export_studio_backup, arg::state, arg::text<"parentDirectory">>("export_studio_backup",
                                                                                    kSynchronous),
    call<&commands::preview_studio_restore, arg::text<"directory">>("preview_studio_restore", kSynchronous),
    call<&commands::restore_studio_backup, arg::state, arg::text<"directory">, arg::text<"expectedSha256">>(
        "restore_studio_backup", kSynchronous),
    call<&commands::check_backup_destination, arg::text<"source">, arg::text<"dest">>("check_backup_destination",
                                                                                      kSynchronous),
    call_written<"unknown", &removable_volumes>("list_removable_volumes", kAsynchronous),
    call<&commands::start_managed_operation, arg::context, long_commands, arg::text<"requestId">, arg::text<"command">,
         arg::any_value<"args">, arg::optional_text<"projectId">>("start_managed_operation", kSynchronous),
    call<&commands::get_managed_operation, arg::state, arg::text<"id">>("get_managed_operation", kSynchronous),
    // An absent limit stays absent: the default and the bounds are the body's.
    call<&commands::list_managed_operations, arg::state, arg::optional_count<"limit">>("list_managed_operations",
                                                                                       kSynchronous),
    call<&commands::retry_managed_operation_persistence, arg::state, arg::text<"id">>(
        "retry_managed_operation_persistence", kSynchronous),
    call<&commands::list_project_operations_locked, arg::state, arg::text<"projectId">, arg::optional_count<"limit">,
         arg::optional_count<"offset">>("list_project_operations", kSynchronous),
    call<&commands::get_project_operation_locked, arg::state, arg::text<"projectId">, arg::text<"id">>(
        "get_project_operation", kSynchronous),
    call<&commands::list_project_reports_locked, arg::state, arg::text<"projectId">, arg::optional_count<"limit">,
         arg::optional_count<"offset">>("list_project_reports", kSynchronous),
    call<&commands::get_project_report_locked, arg::state, arg::text<"projectId">, arg::text<"id">>(
        "get_project_report", kSynchronous),
    call<&commands::get_project, arg::state, arg::text<"id">>("get_project", kSynchronous),
    call<&commands::list_projects, arg::state>("list_projects", kSynchronous),
    call<&commands::create_project_structure, arg::state, arg::project_input>("create_project_structure", kSynchronous),
    // A `projectId` that is absent or null: the teaser belongs to no project.
    call<&commands::create_teaser_structure, arg::state, arg::optional_text<"projectId">, arg::teaser_input>(
        "create_teaser_structure", kSynchronous),
    call<&commands::list_memory_cards, arg::state>("list_memory_cards", kSynchronous),
    call<&commands::create_memory_card_from_fields, arg::state, arg::text<"label">, arg::text<"brand">,
         arg::text<"model">, arg::integer<"capacityGb">, arg::text<"internalNumber">, arg::text<"purchaseDate">,
         arg::text<"notes">>("create_memory_card", kSynchronous),
    call<&commands::update_memory_card_from_fields, arg::state, arg::text<"id">, arg::text<"label">, arg::text<"brand">,
         arg::text<"model">, arg::integer<"capacityGb">, arg::text<"internalNumber">, arg::text<"purchaseDate">,
         arg::text<"status">, arg::text<"notes">>("update_memory_card", kSynchronous),
    call<&commands::record_card_backup, arg::state, arg::text<"id">>("record_card_backup", kSynchronous),
    call<&commands::record_card_error, arg::state, arg::text<"id">>("record_card_error", kSynchronous),
    call<&commands::delete_memory_card, arg::state, arg::text<"id">>("delete_memory_card", kSynchronous),
    call<&commands::list_testimonials, arg::state>("list_testimonials", kSynchronous),
    call<&commands::create_testimonial, arg::state, arg::text<"author">, arg::text<"text">, arg::text_list<"tags">,
         arg::text_list<"photos">>("create_testimonial", kSynchronous),
    call<&commands::delete_testimonial, arg::state, arg::text<"id">>("delete_testimonial", kSynchronous),
    call<&commands::list_followup_clients, arg::state>("list_followup_clients", kSynchronous),
    call<&commands::create_followup_client, arg::state, arg::text<"coupleName">, arg::text<"eventDate">,
         arg::text<"phone">, arg::text<"notes">>("create_followup_client", kSynchronous),
    call<&commands::update_followup_steps, arg::state, arg::text<"id">, arg::text<"stepsJson">>("update_followup_steps",
                                                                                                kSynchronous),
    call<&commands::delete_followup_client, arg::state, arg::text<"id">>("delete_followup_client", kSynchronous),
    call<&commands::get_dashboard_summary, arg::state>("get_dashboard_summary", kSynchronous),
    call<&commands::list_web_presets>("list_web_presets", kSynchronous),
    call<&commands::list_delivery_presets>("list_delivery_presets", kSynchronous),
    call_written<"string | null", &commands::get_media_thumbnail, arg::state, arg::text<"filePath">,
                 arg::text<"mediaType">, arg::text<"extension">, arg::size<"sizeBytes">, arg::data_folder>(
        "get_media_thumbnail", kAsynchronous),
    call<&commands::read_media_exif, arg::state, arg::text<"fileId">>("read_media_exif", kAsynchronous),

    managed<&commands::scan_media_folder, long_arg::text<"folder">>("scan_media_folder", Project::required),
    managed<&commands::list_folder_images, long_arg::text<"folder">>("list_folder_images"),
    managed<&commands::plan_media_sort, long_arg::text<"source">, long_arg::text<"dest">>("plan_media_sort"),
    managed<&commands::apply_media_sort, long_arg::text<"planId">, long_arg::text<"mode">>("apply_media_sort"),
    managed<&commands::run_backup, long_arg::text<"source">, long_arg::text_list<"destinations">>("run_backup"),
    managed<&commands::find_duplicates, long_arg::text<"folder">>("find_duplicates"),
    managed<&commands::quarantine_duplicates, long_arg::text<"sourceFolder">, long_arg::text_list<"files">,
            long_arg::text<"quarantineDir">>("quarantine_duplicates"),
    managed<&commands::preview_quarantine_restore, long_arg::text<"sessionDir">, long_arg::text<"sourceFolder">>(
        "preview_quarantine_restore"),
    managed<&commands::restore_quarantine, long_arg::text<"sessionDir">, long_arg::text<"sourceFolder">>(
        "restore_quarantine"),
    managed<&commands::check_delivery, long_arg::text<"folder">, long_arg::text<"preset">,
            long_arg::photo_requirements<"photoRequirements">>("check_delivery"),
    managed<&commands::verify_gallery, long_arg::text<"folder">>("verify_gallery"),
    managed<&commands::plan_web_optimize, long_arg::text<"source">, long_arg::text<"dest">, long_arg::text<"prefix">>(
        "plan_web_optimize"),
    managed<&commands::optimize_gallery, long_arg::text<"source">, long_arg::text<"dest">, long_arg::text<"preset">,
            long_arg::text<"prefix">>("optimize_gallery"),
    managed<&commands::score_portfolio, long_arg::text<"folder">>("score_portfolio"),
    managed<&commands::find_hero_shots, long_arg::text<"folder">>("find_hero_shots"),
    managed<&commands::export_selection, long_arg::text<"sourceFolder">, long_arg::text_list<"files">,
            long_arg::text<"destDir">>("export_selection"),
    managed<&commands::export_ordered, long_arg::text<"sourceFolder">, long_arg::text_list<"files">,
            long_arg::text<"destDir">, long_arg::text<"prefix">>("export_ordered"),
    managed<&commands::match_before_after, long_arg::text<"before">, long_arg::text<"after">>("match_before_after"),
    managed<&commands::preview_before_after, long_arg::text<"before">, long_arg::text<"after">,
            long_arg::text<"layout">, long_arg::flag<"vertical">>("preview_before_after"),
    managed<&commands::export_before_after, long_arg::text<"before">, long_arg::text<"after">, long_arg::text<"dest">,
            long_arg::text<"layout">, long_arg::flag<"vertical">>("export_before_after"),
    managed<&commands::analyze_brand, long_arg::text<"folder">, long_arg::brand_profile<"profile">>("analyze_brand"),
    managed<&commands::plan_album, long_arg::text<"folder">>("plan_album"),
    managed<&commands::export_album, long_arg::text<"sourceFolder">, long_arg::album_chapters<"chapters">,
            long_arg::text<"dest">>("export_album"),
    managed<&commands::gallery_report, long_arg::text<"folder">>("gallery_report"),
    managed<&commands::export_gallery_report, long_arg::text<"folder">, long_arg::text<"destDir">>(
        "export_gallery_report"),
    managed<&commands::scan_raw_previews, long_arg::text<"folder">>("scan_raw_previews"),
    managed<&commands::extract_raw_previews, long_arg::text<"folder">, long_arg::text<"dest">>("extract_raw_previews"),
    managed<&commands::export_testimonial, long_arg::text<"id">, long_arg::text<"sourceFolder">,
            long_arg::text<"dest">>("export_testimonial"),
    managed<&commands::export_video_markers, long_arg::text<"destDir">, long_arg::video_markers<"markers">>(
        "export_video_markers"),
    managed<&commands::detect_video_highlights, long_arg::text<"path">>("detect_video_highlights"),
    managed<&commands::analyze_coverage, long_arg::text<"folder">>("analyze_coverage"),
}};

const CommandEntry* find_callable(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) {
        return nullptr;
    }
    const CommandEntry* entry = find_command(name);
    return entry != nullptr && entry->kind != CommandKind::managed ? entry : nullptr;
}

CommandReply carry_out(const CommandEntry& entry, const CommandContext& context, const json::CommandCall& call) {
    return entry.handler(Invocation{call.name, call.payload, context});
}

// The task owns the call; nothing waits for it or collects its outcome.
void start_task(const CommandEntry& entry, const CommandContext& context, json::CommandCall call) {
    runtime::spawn(
        [&entry, context, call = std::move(call)]() mutable { call.reply.answer(carry_out(entry, context, call)); });
}

}  // namespace

std::span<const CommandEntry> command_table() { return kTable; }

const CommandEntry* find_command(std::string_view name) {
    const auto found = std::ranges::find(kTable, name, &CommandEntry::name);
    return found == kTable.end() ? nullptr : &*found;
}

bool is_command_name(std::string_view name) { return find_callable(name) != nullptr; }

bool dispatch_command(const CommandContext& context, json::CommandCall call) {
    const CommandEntry* entry = find_callable(call.name);
    if (entry == nullptr) {
        call.reply.release();
        return false;
    }
    if (entry->kind == CommandKind::asynchronous) {
        start_task(*entry, context, std::move(call));
    } else {
        call.reply.answer(carry_out(*entry, context, call));
    }
    return true;
}

const commands::LongCommand* find_long_command(std::string_view name) {
    const CommandEntry* entry = find_command(name);
    return entry != nullptr && entry->kind == CommandKind::managed ? &entry->long_command : nullptr;
}

}  // namespace zv::app
