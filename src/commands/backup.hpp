#pragma once

// The card backup as the front end reaches it: the long command `run_backup`, which checks the
// request, runs the backup worker on the blocking pool while it reports "backup://progress", then
// records the outcome on its operation and leaves a report of type backup; the direct destination
// check; and the list of removable drives offered as sources.

#include "commands/long_command_runner.hpp"
#include "core/backup.hpp"
#include "db/operations.hpp"
#include "json/field.hpp"
#include "platform/removable_volumes.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kBackupSourceNotAFolder = "La source n'est pas un dossier accessible";
inline constexpr std::string_view kBackupNoDestination = "Choisissez au moins une destination";
inline constexpr std::string_view kBackupModuleName = "secure_card_backup";
inline constexpr std::string_view kBackupOperationType = "backup";
inline constexpr std::string_view kBackupReportType = "backup";
inline constexpr std::string_view kUnnamedVolume = "(sans nom)";

// "Sauvegarde carte — {n} fichiers" (plural whatever the count).
std::string backup_report_title(std::uint64_t total_files);

// The body of `run_backup` (arguments `source`, `destinations`). Refuses a source that is not an
// existing folder, an empty destination list, more than two destinations (before any of them is
// looked at) and, in list order, the first destination that the destination check refuses; the worker's own refusals
// come back unchanged and nothing is recorded. A finished backup, whatever its per-file problems, records the module
// and its report.
LongOutcome<core::BackupSummary> run_backup(LongCommandCall& call, const std::string& source,
                                            const std::vector<std::string>& destinations);

// The direct command `check_backup_destination`: nothing when the destination is accepted.
std::expected<void, std::string> check_backup_destination(std::string_view source, std::string_view dest);

// One removable drive as the backup page lists it.
struct RemovableVolume {
    std::string path;
    std::string label;     // trimmed; "(sans nom)" when empty
    double size_gb = 0.0;  // bytes / 1,000,000,000, not rounded; 0 when unknown
    double free_gb = 0.0;

    friend bool operator==(const RemovableVolume&, const RemovableVolume&) = default;

    static constexpr std::string_view json_name = "RemovableVolume";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&RemovableVolume::path>("path"), json::field<&RemovableVolume::label>("label"),
        json::field<&RemovableVolume::size_gb>("sizeGb"), json::field<&RemovableVolume::free_gb>("freeGb"));
};

RemovableVolume removable_volume_of(const platform::RemovableDrive& drive);

// The blocking listing, in the system's order. Never fails.
std::vector<RemovableVolume> query_removable_volumes(const platform::RemovableDriveSources& sources = {});

// The work of the asynchronous command `list_removable_volumes`, run from its task: the listing on
// the blocking pool, awaited, then the reply as JSON text (an array, keys in declared order). Fails
// only with the runtime's text when the blocking work did not complete.
std::expected<std::string, std::string> list_removable_volumes();

}  // namespace zv::commands
