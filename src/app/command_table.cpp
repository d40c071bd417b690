/*
 * Joins the command entries declared by each area into one table, built once on first use, and
 * routes page calls and long-command lookups through it. kAreas lists the area functions, and
 * join_areas appends their spans in that order while recording the shortest and longest name
 * lengths. joined_table keeps the result as a function-local static. find_callable screens a name
 * by length and then by kind, so managed entries are reached only through find_long_command. Of
 * the rest, asynchronous entries run in a spawned task and other kinds answer on the calling
 * thread.
 */
#include "app/command_table.hpp"

#include "app/command_areas.hpp"
#include "runtime/task.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace zv::app {
namespace {

using AreaEntries = std::span<const CommandEntry> (*)();

// The areas in the order the table lists them.
constexpr std::array kAreas{
    &program_commands,       &links_commands,         &catalogue_stores_commands,
    &studio_backup_commands, &backup_commands,        &operations_commands,
    &history_commands,       &projects_commands,      &teaser_commands,
    &cards_commands,         &testimonials_commands,  &followup_commands,
    &dashboard_commands,     &presets_commands,       &thumbnails_commands,
    &media_scan_commands,    &coverage_commands,      &media_sort_commands,
    &duplicates_commands,    &delivery_commands,      &gallery_commands,
    &web_optimize_commands,  &portfolio_commands,     &selection_export_commands,
    &before_after_commands,  &brand_commands,         &album_commands,
    &raw_previews_commands,  &video_markers_commands,
};

struct JoinedTable {
    std::vector<CommandEntry> entries;
    // Any name shorter or longer than every command's is declined without a comparison.
    std::size_t shortest_name = 0;
    std::size_t longest_name = 0;
};

// Areas are appended in kAreas order. If two areas declare the same name, find_command resolves it
// to the earlier one, because it returns the first match.
JoinedTable join_areas() {
    JoinedTable table;
    for (const AreaEntries area : kAreas) {
        const std::span<const CommandEntry> entries = area();
        table.entries.insert(table.entries.end(), entries.begin(), entries.end());
    }
    // Only the two lengths are kept from the minmax result. For example, among "run_backup" (10
    // bytes) and "check_backup_destination" (24 bytes), shortest is 10 and longest 24.
    const auto [shortest, longest] =
        std::ranges::minmax(table.entries, {}, [](const CommandEntry& entry) { return entry.name.size(); });
    table.shortest_name = shortest.name.size();
    table.longest_name = longest.name.size();
    return table;
}

// Joined on first use, then never changed.
const JoinedTable& joined_table() {
    // A function-local static is initialised once, and C++ makes that initialisation thread-safe,
    // so concurrent first calls join the areas only once.
    static const JoinedTable kJoined = join_areas();
    return kJoined;
}

const CommandEntry* find_callable(std::string_view name) {
    const JoinedTable& table = joined_table();
    // A cheap check before the linear search. With a shortest name of 4 bytes, a 3-byte name
    // returns null at once.
    if (name.size() < table.shortest_name || name.size() > table.longest_name) {
        return nullptr;
    }
    const CommandEntry* entry = find_command(name);
    // Managed entries are excluded here, so is_command_name and dispatch_command both treat a long
    // command's name as unknown.
    return entry != nullptr && entry->kind != CommandKind::managed ? entry : nullptr;
}

CommandReply carry_out(const CommandEntry& entry, const CommandContext& context, const json::CommandCall& call) {
    return entry.handler(Invocation{call.name, call.payload, context});
}

// The task owns the call; nothing waits for it or collects its outcome.
void start_task(const CommandEntry& entry, const CommandContext& context, json::CommandCall call) {
    // Capturing entry by reference holds because it points into the static joined table, which is
    // never changed. The context is copied and the call moved into the lambda, so both outlive
    // this function.
    runtime::spawn(
        [&entry, context, call = std::move(call)]() mutable { call.reply.answer(carry_out(entry, context, call)); });
}

}  // namespace

std::span<const CommandEntry> command_table() { return joined_table().entries; }

const CommandEntry* find_command(std::string_view name) {
    const std::span<const CommandEntry> table = command_table();
    // Linear search by exact name over every entry, managed ones included; the first match wins.
    const auto found = std::ranges::find(table, name, &CommandEntry::name);
    return found == table.end() ? nullptr : &*found;
}

bool is_command_name(std::string_view name) { return find_callable(name) != nullptr; }

bool dispatch_command(const CommandContext& context, json::CommandCall call) {
    const CommandEntry* entry = find_callable(call.name);
    if (entry == nullptr) {
        // An unknown or managed name has its reply released rather than left pending.
        call.reply.release();
        return false;
    }
    if (entry->kind == CommandKind::asynchronous) {
        start_task(*entry, context, std::move(call));
    } else {
        // The handler runs on the caller's thread and the reply is answered before this function
        // returns.
        call.reply.answer(carry_out(*entry, context, call));
    }
    return true;
}

const commands::LongCommand* find_long_command(std::string_view name) {
    const CommandEntry* entry = find_command(name);
    // Only managed entries expose their long_command; names the page may call directly yield null
    // here.
    return entry != nullptr && entry->kind == CommandKind::managed ? &entry->long_command : nullptr;
}

}  // namespace zv::app
