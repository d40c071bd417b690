/*
 * The gallery tools check first, on the calling side, that the folder exists, and then run the
 * heavy reading on the call's blocking pool. verify_gallery and export_gallery_report then store a
 * report row through record_report, which takes the catalogue lock only once the pool work has
 * finished, so the lock is never held during a scan. gallery_report only computes and returns its
 * summary, with progress events along the way, and stores nothing.
 */
#include "commands/gallery.hpp"

#include "commands/catalogue_stores.hpp"
#include "commands/tool_support.hpp"
#include "db/reports.hpp"
#include "imaging/gallery_check.hpp"
#include "imaging/gallery_report.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <filesystem>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// The caller's project id and the current time are filled in here, so callers give only the type,
// the title, the content and an optional file.
std::expected<void, std::string> record_report(const LongCommandContext& context, db::NewReport report) {
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    report.project_id = context.project_id;
    report.created_at = runtime::now_rfc3339();
    return db::insert_report(database(held), report);
}

}  // namespace

// For example, a score of 87 gives "Vérification galerie — score 87".
std::string gallery_check_title(std::uint32_t score) { return "Vérification galerie — score " + std::to_string(score); }

std::string gallery_report_title(std::uint64_t total_analyzed) {
    return "Rapport galerie — " + std::to_string(total_analyzed) + " photos";
}

LongOutcome<imaging::GalleryCheckSummary> verify_gallery(LongCommandCall& call, const std::string& folder) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kGalleryFolderMissing));
    }
    // The folder is captured by value because the lambda runs on the pool. The imaging error is
    // turned into text there, behind "Vérification impossible : ".
    auto summary = ZV_TRY(call.in_blocking_pool([folder]() -> std::expected<imaging::GalleryCheckSummary, std::string> {
        auto checked = imaging::verify_gallery_folder(folder);
        if (!checked) {
            return std::unexpected("Vérification impossible : " + platform::error_text(checked.error()));
        }
        return std::move(*checked);
    }));
    // The report is stored only after the check succeeds. A failure to store it makes the whole
    // command fail, even though the summary was computed.
    ZV_TRY(record_report(call.context(), db::NewReport{.report_type = "gallery_check",
                                                       .title = gallery_check_title(summary.score),
                                                       .content_json = json::write_record(summary)}));
    return summary;
}

LongOutcome<imaging::GalleryQualitySummary> gallery_report(LongCommandCall& call, const std::string& folder) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    // Progress is published as kReportProgressEvent on the app's event channel while the summary
    // is built; the result goes back as is.
    return call.in_blocking_pool(
        [folder = fs::path(folder), progress = progress_on(call.context().app.events, records::kReportProgressEvent)] {
            return imaging::gallery_quality_summary(folder, progress);
        });
}

LongOutcome<std::string> export_gallery_report(LongCommandCall& call, const std::string& folder,
                                               const std::string& dest_dir) {
    if (!platform::names_existing_folder(folder)) {
        return std::unexpected(std::string(kFolderMissingMessage));
    }
    // The settings are read before the pool work, and the studio name and contact are copied into
    // the lambda so the pool never touches the state.
    auto settings = ZV_TRY(get_studio_settings(call.context().app.state));
    auto written = ZV_TRY(call.in_blocking_pool([folder = fs::path(folder), dest_dir = fs::path(dest_dir),
                                                 name = settings.studio_name, contact = settings.contact_email] {
        return imaging::export_gallery_report_file(folder, dest_dir, name, contact);
    }));
    // The display path is computed once and used both for the stored row and for the returned
    // text.
    const std::string path_text = platform::display_path(written.file);
    // The document stays whatever happens to the row: it is the user's file now.
    ZV_TRY(record_report(call.context(), db::NewReport{.report_type = "gallery_report",
                                                       .title = gallery_report_title(written.summary.total_analyzed),
                                                       .content_json = json::write_record(written.summary),
                                                       .file_path = path_text}));
    return path_text;
}

}  // namespace zv::commands
