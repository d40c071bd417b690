/*
 * Declares the backup area. It holds a synchronous destination check, an asynchronous
 * removable-volume listing whose result is sent as pre-written JSON, and a managed backup run.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/backup.hpp"
#include "text/failure.hpp"

#include <array>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace zv::app {
namespace {

// The listing comes back already written as the JSON array of the reply.
std::expected<JsonText, std::string> removable_volumes() {
    auto listed = ZV_TRY(commands::list_removable_volumes());
    return JsonText{std::move(listed)};
}

// Only list_removable_volumes is kAsynchronous here, so it alone runs in a task when dispatched
// through the table. run_backup is managed, so only find_long_command reaches it.
constexpr std::array kBackupCommands{
    call<&commands::check_backup_destination, arg::path<"source">, arg::path<"dest">>("check_backup_destination",
                                                                                      kSynchronous),
    call_written_as<std::vector<commands::RemovableVolume>, &removable_volumes>("list_removable_volumes",
                                                                                kAsynchronous),
    managed<&commands::run_backup, long_arg::path<"source">, long_arg::path_list<"destinations">>("run_backup"),
};

}  // namespace

std::span<const CommandEntry> backup_commands() { return kBackupCommands; }

}  // namespace zv::app
