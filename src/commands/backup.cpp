/*
 * Carries the card backup between the front end and the backup worker. run_backup catches
 * exceptions around run_checked_backup, which first checks the request cheaply and then runs
 * core::run_backup_copy on the blocking pool. While the copy runs, a callback sends each progress
 * payload to the event bus. After the copy, the journal entry and the report are both written
 * under one catalogue lock hold. The drive listing turns each platform drive into a
 * RemovableVolume with a trimmed or placeholder label and sizes in decimal gigabytes, and
 * list_removable_volumes runs that listing on the blocking pool before writing it as JSON.
 */
#include "commands/backup.hpp"

#include "db/reports.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "records/progress.hpp"
#include "runtime/task.hpp"
#include "runtime/timestamp.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zv::commands {

namespace {

// Decimal gigabytes, so a drive of 64,000,000,000 bytes shows as 64.0.
constexpr double kBytesPerGigabyte = 1'000'000'000.0;

// The checks stop at the first refusal, in a fixed order: the source, then an empty list, then the
// count, then each destination in list order. Only the first refused destination is reported.
std::expected<void, std::string> check_request(const std::string& source,
                                               const std::vector<std::string>& destinations) {
    if (!platform::names_existing_folder(source)) {
        return text::fail(kBackupSourceNotAFolder);
    }
    if (destinations.empty()) {
        return text::fail(kBackupNoDestination);
    }
    // The worker refuses more than two destinations; refused here first, a long list costs no
    // check of each destination while the operation slot is held.
    if (destinations.size() > 2) {
        return text::fail(core::kBackupDestinationCount);
    }
    for (const auto& destination : destinations) {
        ZV_TRY(check_backup_destination(source, destination));
    }
    return {};
}

// Each payload goes to the bus from the worker's thread, where the operation's progress writer
// stores it when it may. A failed emission changes nothing in the backup.
core::BackupProgress progress_on(runtime::EventBus& events) {
    // The bus is captured by reference, so it must outlive every call of the returned callback,
    // and those calls come from the worker's thread.
    return [&events](const records::ProgressPayload& payload) {
        (void)events.emit_json_text(records::kBackupProgressEvent, records::serialize_progress_payload(payload));
    };
}

// The range constructor turns each text into a path and keeps the list order.
std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

// Both writes under one hold of the catalogue lock. The module record stays when the report fails.
std::expected<void, std::string> record_backup(const LongCommandContext& context, const core::BackupSummary& summary) {
    // The hold lasts until return, so no other holder gets in between the two writes. A lock that
    // cannot be taken returns its text before anything is written.
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    const std::string created_at = runtime::now_rfc3339();
    const std::string summary_json = json::write_record(summary);
    // "done" needs both conditions: for example, 0 failures with an incomplete inventory still
    // records "partial".
    const bool clean = summary.failed == 0 && summary.inventory_complete;
    // The same summary JSON is both the journal's result and the report's content; the last field
    // is left empty.
    const db::ModuleJournal entry{context.operation_id,
                                  context.project_id,
                                  std::string(kBackupModuleName),
                                  std::string(kBackupOperationType),
                                  clean ? "done" : "partial",
                                  summary_json,
                                  std::nullopt};
    ZV_TRY(db::record_module_journal(database(held), entry));
    // The report is written only after the journal write has succeeded, because ZV_TRY returns on
    // a journal failure.
    return db::insert_report(database(held), db::NewReport{.project_id = context.project_id,
                                                           .report_type = std::string(kBackupReportType),
                                                           .title = backup_report_title(summary.total_files),
                                                           .content_json = summary_json,
                                                           .created_at = created_at});
}

// The checks run before the pool is entered, so a refused request never takes a pool thread. The
// worker gets copies of the source and destinations, and only its progress callback still refers
// to the bus.
LongOutcome<core::BackupSummary> run_checked_backup(LongCommandCall& call, const std::string& source,
                                                    const std::vector<std::string>& destinations) {
    ZV_TRY(check_request(source, destinations));
    auto summary = ZV_TRY(call.in_blocking_pool(
        [source = std::filesystem::path(source), targets = as_paths(destinations),
         progress = progress_on(call.context().app.events)]() -> std::expected<core::BackupSummary, std::string> {
            return core::run_backup_copy(source, targets, progress);
        }));
    // A recording failure makes the command fail even though the copy has already finished.
    ZV_TRY(record_backup(call.context(), summary));
    return summary;
}

// An unknown size gives 0.0; for example, 32,000,000,000 bytes gives 32.0.
double gigabytes(const std::optional<double>& bytes) { return bytes ? *bytes / kBytesPerGigabyte : 0.0; }

}  // namespace

std::string backup_report_title(std::uint64_t total_files) {
    // std::to_string prints the count without grouping: 12345 gives "Sauvegarde carte — 12345
    // fichiers".
    return "Sauvegarde carte — " + std::to_string(total_files) + " fichiers";
}

LongOutcome<core::BackupSummary> run_backup(LongCommandCall& call, const std::string& source,
                                            const std::vector<std::string>& destinations) {
    // Only exceptions derived from std::exception become error text; any other exception
    // propagates.
    try {
        return run_checked_backup(call, source, destinations);
    } catch (const std::exception& error) {
        // An allocation that failed; the copies already published stay where they are.
        return std::unexpected(std::string(error.what()));
    }
}

std::expected<void, std::string> check_backup_destination(std::string_view source, std::string_view dest) {
    return core::check_backup_destination(std::filesystem::path(source), std::filesystem::path(dest));
}

RemovableVolume removable_volume_of(const platform::RemovableDrive& drive) {
    std::string label(text::trim_white_space(drive.label));
    // The label is trimmed first, so a label made only of spaces also gets the placeholder.
    if (label.empty()) {
        label = kUnnamedVolume;
    }
    return RemovableVolume{platform::display_path(drive.mount_point), std::move(label), gigabytes(drive.size_bytes),
                           gigabytes(drive.free_bytes)};
}

std::vector<RemovableVolume> query_removable_volumes(const platform::RemovableDriveSources& sources) {
    std::vector<RemovableVolume> volumes;
    for (const auto& drive : platform::list_removable_drives(sources)) {
        volumes.push_back(removable_volume_of(drive));
    }
    return volumes;
}

std::expected<std::string, std::string> list_removable_volumes() {
    // join waits for the blocking task. Its error can only mean the runtime did not complete the
    // work, because the listing itself never fails.
    auto listed = runtime::spawn_blocking([] { return query_removable_volumes(); }).join();
    if (!listed) {
        return std::unexpected(listed.error().message());
    }
    try {
        // Writing the JSON can throw, for example when an allocation fails, and the exception's
        // text is then returned instead.
        return json::write_record(*listed);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace zv::commands
