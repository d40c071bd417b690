/*
 * Scans a project folder and reads a catalogued file's EXIF, keeping disk and picture work off the
 * catalogue lock. Each lookup or write takes the lock only briefly, and the file work runs in a
 * blocking task between them. The scan runs its inventory as the call's one blocking task and then
 * records it under the lock. The EXIF read looks up the path, inspects the file in its own
 * blocking task, and stores the metadata row. Only then does it report a qualification failure.
 */
#include "commands/media_scan.hpp"

#include "core/scan_inventory.hpp"
#include "db/media_files.hpp"
#include "db/media_metadata.hpp"
#include "db/media_scans.hpp"
#include "imaging/media_inspection.hpp"
#include "json/record.hpp"
#include "runtime/task.hpp"
#include "text/failure.hpp"

#include <filesystem>
#include <utility>

namespace zv::commands {

namespace {

// Any failure of the query, an unknown id included, is the same answer to the page.
std::expected<std::string, std::string> catalogued_path(const AppState& state, const std::string& file_id) {
    // A lock error, such as a poisoned lock, is returned before any query; the guard is released
    // when the function returns.
    auto held = ZV_TRY(lock_catalogue(state));
    auto path = db::read_media_file_path(database(held), file_id);
    if (!path) return text::fail(kMediaFileUnknownMessage);
    return std::move(*path);
}

db::MediaMetadata metadata_of(const imaging::MediaInspection& inspection) {
    return db::MediaMetadata{.fingerprint = inspection.fingerprint,
                             .camera_model = inspection.exif.camera_model,
                             .captured_at = inspection.exif.captured_at,
                             .width = inspection.exif.width,
                             .height = inspection.exif.height,
                             .unqualified = inspection.qualification_error.has_value()};
}

}  // namespace

std::string unqualified_media_message(std::string_view reason) {
    return "Média présent, intégrité non qualifiée : " + std::string(reason);
}

LongOutcome<db::ScanSummary> scan_media_folder(LongCommandCall& call, const std::string& folder) {
    const auto& project_id = call.context().project_id;
    // Refused before any disk work, with the same text the runner uses.
    if (!project_id) return text::fail(kProjectRequiredMessage);
    auto inventory = ZV_TRY(call.in_blocking_pool([folder = std::filesystem::path(folder)] {
        return std::expected<core::MediaInventory, std::string>(core::scan_folder_inventory(folder));
    }));
    // The lock is taken only after the blocking task has ended, so the inventory never runs while
    // it is held.
    auto held = ZV_TRY(lock_catalogue(call.context().app.state));
    return db::record_media_scan(database(held), *project_id, std::move(inventory), call.context().operation_id);
}

std::expected<imaging::MediaExif, std::string> read_media_exif(const AppState& state, const std::string& file_id) {
    auto path = ZV_TRY(catalogued_path(state, file_id));
    // This function has no LongCommandCall, so it spawns and joins its own blocking task.
    auto joined =
        runtime::spawn_blocking([path = std::move(path)] { return imaging::inspect_media_file(path); }).join();
    if (!joined) return std::unexpected(joined.error().message());
    // The file stays pinned until its row has been written, then is released with the inspection.
    const imaging::MediaInspection inspection = ZV_TRY(std::move(*joined));
    {
        auto held = ZV_TRY(lock_catalogue(state));
        // The row is written, with its unqualified flag, before the qualification error is looked
        // at, so a decode failure still refreshes the catalogue.
        ZV_TRY(db::store_media_metadata(database(held), file_id, metadata_of(inspection)));
    }
    if (inspection.qualification_error) {
        return std::unexpected(unqualified_media_message(*inspection.qualification_error));
    }
    return inspection.exif;
}

}  // namespace zv::commands
