/*
 * Runs the RAW preview scan and extraction through the long-command call's blocking pool, after
 * checking the folder arguments on the calling thread. The scan inventories the folder tree, keeps
 * only the RAW files and probes each one. The extraction sends each progress payload as a JSON
 * event on the application's event bus. Once the pooled work has returned, it writes its summary
 * as a module journal row under the catalogue lock, so the file work never holds that lock.
 */
#include "commands/raw_previews.hpp"

#include "commands/tool_support.hpp"
#include "core/path_guard.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/raw_preview.hpp"
#include "json/record.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "records/progress.hpp"
#include "text/failure.hpp"

#include <filesystem>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// Emitted from the extraction's search threads, one at a time and in the order of the files; the
// operation's progress writer takes an emission from any thread. A failed emission changes nothing
// in the extraction.
imaging::RawProgress raw_progress_on(runtime::EventBus& events) {
    // The bus is captured by reference, so it must outlive every call of the returned callback;
    // here it is the application's own bus, reached through the call's context.
    return [&events](const records::ProgressPayload& payload) {
        (void)events.emit_json_text(records::kRawProgressEvent, records::serialize_progress_payload(payload));
    };
}

std::expected<std::vector<imaging::RawPreviewProbe>, std::string> probe_folder(const fs::path& folder) {
    // A strict inventory that fails ends the scan with its text; keep_raw_files then narrows the
    // list in place before any file is probed.
    auto files = ZV_TRY(imaging::inventory_folder_strict(folder));
    imaging::keep_raw_files(files);
    return imaging::probe_raw_previews(files);
}

std::expected<void, std::string> record_extraction(const LongCommandContext& context,
                                                   const imaging::RawExtractionSummary& summary) {
    // The catalogue lock is held from here until `held` leaves scope, which covers only the single
    // journal insert.
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    // Status example: a summary with failed == 2 is recorded as "partial", one with failed == 0 as
    // "done"; the whole summary is stored as its JSON record.
    const db::ModuleJournal entry{context.operation_id,
                                  context.project_id,
                                  std::string(kRawPreviewModuleName),
                                  std::string(kRawPreviewOperationType),
                                  summary.failed > 0 ? "partial" : "done",
                                  json::write_record(summary),
                                  std::nullopt};
    return db::record_module_journal(database(held), entry);
}

}  // namespace

LongOutcome<std::vector<imaging::RawPreviewProbe>> scan_raw_previews(LongCommandCall& call, const std::string& folder) {
    // Checked on the calling thread, so a missing folder is refused before any work is queued in
    // the pool.
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    // The folder text becomes a path captured by value, so the pooled task owns its copy and does
    // not depend on the caller's string.
    return call.in_blocking_pool([folder = fs::path(folder)] { return probe_folder(folder); });
}

LongOutcome<imaging::RawExtractionSummary> extract_raw_previews(LongCommandCall& call, const std::string& folder,
                                                                const std::string& dest) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kRawFolderMissing));
    }
    // The destination guard runs before the pool task is queued, so a refused destination leaves
    // no files written.
    ZV_TRY(core::refuse_dest_equals_source(folder, dest));
    auto summary = ZV_TRY(call.in_blocking_pool(
        [source = fs::path(folder), destination = fs::path(dest), progress = raw_progress_on(call.context().app.events)]
        -> std::expected<imaging::RawExtractionSummary, std::string> {
            auto extracted = imaging::extract_raw_preview_files(source, destination, progress);
            if (!extracted) {
                // Only a failure of the extraction as a whole reaches this branch; a single file
                // that fails stays inside the summary's counts.
                return std::unexpected(std::string(kRawExtractionFailedPrefix) + extracted.error());
            }
            return extracted;
        }));
    // Recording happens after the pool work has returned. A journal failure returns its text
    // instead of the summary, although the previews are already written by then.
    ZV_TRY(record_extraction(call.context(), summary));
    return summary;
}

}  // namespace zv::commands
