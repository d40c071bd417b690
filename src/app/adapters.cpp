/*
 * Binds each page command to its body through run_command, whose template names the body and then
 * the arguments taken from the invocation in the order the body's parameters expect: the app
 * state, named texts, integers, text lists and optional values. Where a body's shape differs from
 * the page's, a local helper sits between them: the card commands gather their loose fields into
 * one details record, the volume listing is wrapped as JSON text, and the preset tables become
 * options the JSON writer can emit. The studio backup export and restore commands name
 * `unavailable` as their body.
 */
#include "app/adapters.hpp"

#include "app/catalogue_bodies.hpp"
#include "commands/backup.hpp"
#include "commands/cards.hpp"
#include "commands/followup.hpp"
#include "commands/history.hpp"
#include "commands/operations.hpp"
#include "commands/teaser.hpp"
#include "commands/testimonials.hpp"
#include "json/field.hpp"

#include <array>
#include <tuple>
#include <vector>

namespace zv::app::adapters {
namespace {

// One preset as the preset lists give it to the page.
struct PresetOption {
    std::string key;
    std::string label;

    // json_name and json_fields describe the option to the JSON writer, pairing each member with
    // the key written beside it.
    static constexpr std::string_view json_name = "PresetOption";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&PresetOption::key>("key"), json::field<&PresetOption::label>("label"));
};

// Views rather than strings, so the preset tables can be constexpr; preset_options copies them
// into owned strings.
struct PresetRow {
    std::string_view key;
    std::string_view label;
};

// The keys and labels of the media tools' presets, in the order the pages list them.
constexpr std::array web_presets{
    PresetRow{"web_home", "Page d'accueil (2400 px, qualité haute)"},
    PresetRow{"web_large", "Portfolio (2048 px)"},
    PresetRow{"web_gallery", "Galerie (1600 px)"},
    PresetRow{"thumbnail", "Miniatures (500 px)"},
};

constexpr std::array delivery_presets{
    PresetRow{"wedding_full", "Mariage complet (photo + vidéo)"},
    PresetRow{"photos_only", "Galerie photo seule"},
};

// Builds one option per row in the table's own order, so the page lists presets as the table does;
// reserving N gives one allocation up front, four options for the web table.
template <std::size_t N>
std::vector<PresetOption> preset_options(const std::array<PresetRow, N>& rows) {
    std::vector<PresetOption> options;
    options.reserve(N);
    for (const PresetRow& row : rows) {
        options.push_back(PresetOption{std::string(row.key), std::string(row.label)});
    }
    return options;
}

// Each call builds a fresh vector from the fixed table.
std::vector<PresetOption> web_preset_options() { return preset_options(web_presets); }
std::vector<PresetOption> delivery_preset_options() { return preset_options(delivery_presets); }

// The card bodies take the typed details as one record.
commands::MemoryCardDetails card_details(std::string label, std::string brand, std::string model,
                                         std::int64_t capacity_gb, std::string internal_number,
                                         std::string purchase_date, std::string notes) {
    // Each text is moved in, leaving the caller's arguments moved-from; the capacity passes
    // through as given, with no range check here.
    commands::MemoryCardDetails details;
    details.label = std::move(label);
    details.brand = std::move(brand);
    details.model = std::move(model);
    details.capacity_gb = capacity_gb;
    details.internal_number = std::move(internal_number);
    details.purchase_date = std::move(purchase_date);
    details.notes = std::move(notes);
    return details;
}

std::expected<commands::MemoryCard, std::string> create_card(const commands::AppState& state, std::string label,
                                                             std::string brand, std::string model,
                                                             std::int64_t capacity_gb, std::string internal_number,
                                                             std::string purchase_date, std::string notes) {
    return commands::create_memory_card(
        state, card_details(std::move(label), std::move(brand), std::move(model), capacity_gb,
                            std::move(internal_number), std::move(purchase_date), std::move(notes)));
}

// The status is not part of the details record and goes to the body as its own argument after
// them.
std::expected<void, std::string> update_card(const commands::AppState& state, std::string id, std::string label,
                                             std::string brand, std::string model, std::int64_t capacity_gb,
                                             std::string internal_number, std::string purchase_date,
                                             std::string status, std::string notes) {
    return commands::update_memory_card(
        state, id,
        card_details(std::move(label), std::move(brand), std::move(model), capacity_gb, std::move(internal_number),
                     std::move(purchase_date), std::move(notes)),
        status);
}

// The listing comes back already written as the JSON array of the reply.
std::expected<JsonText, std::string> removable_volumes() {
    auto listed = commands::list_removable_volumes();
    if (!listed) {
        // A listing failure is passed on with its text unchanged.
        return std::unexpected(std::move(listed.error()));
    }
    return JsonText{std::move(*listed)};
}

}  // namespace

// Both backup commands declare their named arguments but have `unavailable` as the body instead of
// a commands function.
CommandReply export_studio_backup(const Invocation& call) {
    return run_command<unavailable, arg::state, arg::text<"parentDirectory">>(call);
}

CommandReply restore_studio_backup(const Invocation& call) {
    return run_command<unavailable, arg::state, arg::text<"directory">, arg::text<"expectedSha256">>(call);
}

CommandReply load_workspace_draft(const Invocation& call) {
    return run_command<&bodies::load_workspace_draft, arg::state, arg::text<"workspaceKey">, arg::text<"moduleName">>(
        call);
}

// The arguments follow the body's parameter order: state, workspace key, module name, the integer
// expectedRevision, then the content as JSON text.
CommandReply save_workspace_draft(const Invocation& call) {
    return run_command<&bodies::save_workspace_draft, arg::state, arg::text<"workspaceKey">, arg::text<"moduleName">,
                       arg::integer<"expectedRevision">, arg::text<"contentJson">>(call);
}

CommandReply get_managed_operation(const Invocation& call) {
    return run_command<&commands::get_managed_operation, arg::state, arg::text<"id">>(call);
}

// An absent limit stays absent: the default and the bounds are the body's.
CommandReply list_managed_operations(const Invocation& call) {
    return run_command<&commands::list_managed_operations, arg::state, arg::optional_count<"limit">>(call);
}

CommandReply get_project_operation(const Invocation& call) {
    // The body used is the locked variant, taking the project id before the operation id.
    return run_command<&commands::get_project_operation_locked, arg::state, arg::text<"projectId">, arg::text<"id">>(call);
}

CommandReply create_memory_card(const Invocation& call) {
    // The named arguments must keep create_card's parameter order, since the template pairs each
    // with the parameter at the same place: label, brand, model, capacityGb, internalNumber,
    // purchaseDate, notes.
    return run_command<&create_card, arg::state, arg::text<"label">, arg::text<"brand">, arg::text<"model">,
                       arg::integer<"capacityGb">, arg::text<"internalNumber">, arg::text<"purchaseDate">,
                       arg::text<"notes">>(call);
}

CommandReply update_memory_card(const Invocation& call) {
    // The same positional rule as creation: id first, and status between purchaseDate and notes,
    // exactly where update_card expects it.
    return run_command<&update_card, arg::state, arg::text<"id">, arg::text<"label">, arg::text<"brand">,
                       arg::text<"model">, arg::integer<"capacityGb">, arg::text<"internalNumber">,
                       arg::text<"purchaseDate">, arg::text<"status">, arg::text<"notes">>(call);
}

CommandReply record_card_backup(const Invocation& call) {
    return run_command<&commands::record_card_backup, arg::state, arg::text<"id">>(call);
}

CommandReply record_card_error(const Invocation& call) {
    return run_command<&commands::record_card_error, arg::state, arg::text<"id">>(call);
}

CommandReply delete_memory_card(const Invocation& call) {
    return run_command<&commands::delete_memory_card, arg::state, arg::text<"id">>(call);
}

CommandReply list_testimonials(const Invocation& call) {
    // The listing bodies read only the app state.
    return run_command<&commands::list_testimonials, arg::state>(call);
}

CommandReply create_testimonial(const Invocation& call) {
    return run_command<&commands::create_testimonial, arg::state, arg::text<"author">, arg::text<"text">, arg::text_list<"tags">,
                       arg::text_list<"photos">>(call);
}

CommandReply delete_testimonial(const Invocation& call) {
    return run_command<&commands::delete_testimonial, arg::state, arg::text<"id">>(call);
}

CommandReply list_followup_clients(const Invocation& call) {
    return run_command<&commands::list_followup_clients, arg::state>(call);
}

CommandReply create_followup_client(const Invocation& call) {
    return run_command<&commands::create_followup_client, arg::state, arg::text<"coupleName">, arg::text<"eventDate">, arg::text<"phone">,
                       arg::text<"notes">>(call);
}

CommandReply update_followup_steps(const Invocation& call) {
    return run_command<&commands::update_followup_steps, arg::state, arg::text<"id">, arg::text<"stepsJson">>(call);
}

CommandReply delete_followup_client(const Invocation& call) {
    return run_command<&commands::delete_followup_client, arg::state, arg::text<"id">>(call);
}

// A `projectId` that is absent or null: the teaser belongs to no project.
CommandReply create_teaser_structure(const Invocation& call) {
    return run_command<&commands::create_teaser_structure, arg::state, arg::optional_text<"projectId">,
                       arg::teaser_input>(call);
}

CommandReply check_backup_destination(const Invocation& call) {
    // No state argument here: the check takes only the source and destination texts from the
    // invocation.
    return run_command<&commands::check_backup_destination, arg::text<"source">, arg::text<"dest">>(call);
}

// These three bodies take no arguments, so run_command is given only the body.
CommandReply list_removable_volumes(const Invocation& call) { return run_command<&removable_volumes>(call); }

CommandReply list_web_presets(const Invocation& call) { return run_command<&web_preset_options>(call); }

CommandReply list_delivery_presets(const Invocation& call) { return run_command<&delivery_preset_options>(call); }

}  // namespace zv::app::adapters
