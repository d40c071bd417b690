/*
 * Implements the before/after commands: each one checks its text arguments on the calling side and
 * then does the image work on the blocking pool. Matching requires both folders to exist. Preview
 * looks up the layout and returns a JPEG data URL at preview quality. Export looks up the layout
 * and refuses a destination that coincides with either source. export_before_after_pairs then pins
 * the destination, indexes both folders, and composes each stem present in both. Each composite is
 * written under a unique name, and a pair's failure is collected rather than stopping the run.
 * Finally the summary is journalled under the catalogue lock.
 */
#include "commands/before_after.hpp"

#include "commands/selection_export.hpp"
#include "core/path_guard.hpp"
#include "core/safe_write.hpp"
#include "imaging/jpeg_encode.hpp"
#include "json/record.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <utility>
#include <vector>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// The code attached to an issue for one pair that failed; the message carries both source paths
// and the underlying failure text.
constexpr std::string_view kPairFailedCode = "COMPOSITE_EXPORT_FAILED";

// Any name that layout_named does not know gives the fixed unknown-layout message, which does not
// repeat the name.
std::expected<imaging::CompositeLayout, std::string> layout_of(const std::string& layout) {
    const auto known = imaging::layout_named(layout);
    if (!known) {
        return std::unexpected(std::string(imaging::kUnknownLayoutMessage));
    }
    return *known;
}

// The before folder is checked first, and the first refusal is returned without checking the after
// folder.
std::expected<void, std::string> refuse_destination_in_sources(const fs::path& before, const fs::path& after,
                                                               const fs::path& destination) {
    ZV_TRY(core::refuse_dest_equals_source(before, destination));
    return core::refuse_dest_equals_source(after, destination);
}

// Composes and writes one pair; the failure text when either step fails.
std::expected<void, std::string> export_pair(const fs::path& before, const fs::path& after,
                                             const core::OutputRoot& destination, const fs::path& target,
                                             imaging::CompositeLayout layout, bool vertical) {
    // The composite's bytes are viewed as chars without a copy, which is valid because composite
    // lives until this function returns.
    auto composite =
        ZV_TRY(imaging::compose_before_after(before, after, layout, vertical, imaging::kExportJpegQuality));
    const std::string_view bytes(reinterpret_cast<const char*>(composite.data()), composite.size());
    // Whatever write_unique_file returns on success is dropped; only its failure text matters
    // here.
    ZV_TRY(core::write_unique_file(destination, target, bytes));
    return {};
}

// These pointers point into an IndexedFolders. They stay valid only while that index is alive and
// unchanged, which holds in the export because folders lives until it returns.
struct MatchedPair {
    const std::string* stem;
    const fs::path* before;
    const fs::path* after;
};

// Walks the before index in its own iteration order and keeps only the stems also found in after.
// Stems present in one folder only are dropped without an issue: before {a, b} and after {b, c}
// give the single pair b.
std::vector<MatchedPair> matched_pairs(const imaging::IndexedFolders& folders) {
    std::vector<MatchedPair> matched;
    for (const auto& [stem, before] : folders.before) {
        if (const auto after = folders.after.find(stem); after != folders.after.end()) {
            matched.push_back(MatchedPair{&stem, &before, &after->second});
        }
    }
    return matched;
}

// The summary recorded on the operation under one hold of the catalogue lock; a poisoned lock is
// refused with its text, as every command does, and the composites stay.
std::expected<void, std::string> record_export(const LongCommandContext& context,
                                               const records::BeforeAfterExportSummary& summary) {
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    const db::ModuleJournal entry{context.operation_id,
                                  context.project_id,
                                  std::string(kCompositeExportModule),
                                  std::string(kCompositeExportType),
                                  summary.failed > 0 ? "partial" : "done",
                                  json::write_record(summary),
                                  std::nullopt};
    // Only the journal entry is written; unlike the backup, this export leaves no report.
    return db::record_module_journal(database(held), entry);
}

}  // namespace

// The stem is inserted unchanged: "IMG_0042" gives "avant-apres-IMG_0042.jpg".
std::string composite_file_name(std::string_view stem) { return "avant-apres-" + std::string(stem) + ".jpg"; }

std::expected<records::BeforeAfterExportSummary, std::string> export_before_after_pairs(
    const fs::path& before, const fs::path& after, const fs::path& destination, imaging::CompositeLayout layout,
    bool vertical, const ProgressSink& progress) {
    // Checked here as well, so any caller gets the refusal before the destination is pinned or
    // created.
    ZV_TRY(refuse_destination_in_sources(before, after, destination));
    // Held until the export returns, so the destination's folders stay those that were checked.
    const auto pinned = ZV_TRY(core::OutputRoot::pin(destination, true));
    // By the time pairing runs, the destination may already have been created by the pin, so a
    // pairing failure can leave an empty folder behind.
    auto folders = ZV_TRY(imaging::index_before_after(before, after));
    const std::vector<MatchedPair> matched = matched_pairs(folders);
    const std::uint64_t total = matched.size();
    records::BeforeAfterExportSummary summary;
    summary.dest_dir = platform::display_path(destination);
    // index counts the pairs already handled, so the events read 0 to n−1 before each pair and
    // then n at the end.
    for (std::uint64_t index = 0; index < total; ++index) {
        const MatchedPair& pair = matched[index];
        progress(records::ProgressPayload{index, total, *pair.stem});
        const fs::path target = destination / composite_file_name(*pair.stem);
        // A failed pair is counted and kept as an issue, and the loop goes on with the next pair.
        if (auto written = export_pair(*pair.before, *pair.after, pinned, target, layout, vertical); !written) {
            const std::string message = "Avant : " + platform::display_path(*pair.before) +
                                        " ; Après : " + platform::display_path(*pair.after) + " ; " + written.error();
            summary.errors.push_back(export_issue(*pair.before, target, kPairFailedCode, message));
            ++summary.failed;
            continue;
        }
        ++summary.done;
    }
    // This final event is sent even when no pair matched ({0, 0, ""}), so listeners always see the
    // end.
    progress(records::ProgressPayload{total, total, std::string()});
    return summary;
}

LongOutcome<records::BeforeAfterMatch> match_before_after(LongCommandCall& call, const std::string& before,
                                                          const std::string& after) {
    // The same message is given whichever of the two folders is missing or is not a folder.
    if (!platform::names_existing_folder(before) || !platform::names_existing_folder(after)) {
        return std::unexpected(std::string(kTwoFoldersNeededMessage));
    }
    return call.in_blocking_pool([before = fs::path(before), after = fs::path(after)] {
        return imaging::match_before_after_files(before, after);
    });
}

LongOutcome<std::string> preview_before_after(LongCommandCall& call, const std::string& before,
                                              const std::string& after, const std::string& layout, bool vertical) {
    // The layout is resolved before entering the pool, so an unknown name costs no pool work.
    const auto known = ZV_TRY(layout_of(layout));
    return call.in_blocking_pool([before = fs::path(before), after = fs::path(after), layout = known,
                                  vertical]() -> std::expected<std::string, std::string> {
        auto composite =
            ZV_TRY(imaging::compose_before_after(before, after, layout, vertical, imaging::kPreviewJpegQuality));
        return imaging::jpeg_data_url(composite);
    });
}

LongOutcome<records::BeforeAfterExportSummary> export_before_after(LongCommandCall& call, const std::string& before,
                                                                   const std::string& after, const std::string& dest,
                                                                   const std::string& layout, bool vertical) {
    // Both refusals happen on the calling side and never reach the pool; inside the pool,
    // export_before_after_pairs repeats the destination check.
    const auto known = ZV_TRY(layout_of(layout));
    ZV_TRY(refuse_destination_in_sources(before, after, dest));
    auto summary = ZV_TRY(call.in_blocking_pool(
        [before = fs::path(before), after = fs::path(after), dest = fs::path(dest), layout = known, vertical,
         progress = progress_on(call.context().app.events, records::kBeforeAfterProgressEvent)]()
            -> std::expected<records::BeforeAfterExportSummary, std::string> {
            auto exported = export_before_after_pairs(before, after, dest, layout, vertical, progress);
            if (!exported) {
                // Only a failure of the whole export gets the "Export impossible : " prefix;
                // failures of single pairs stay inside the summary.
                return std::unexpected("Export impossible : " + exported.error());
            }
            return exported;
        }));
    // A failure to record makes the command fail even though the composites written so far stay on
    // disk.
    ZV_TRY(record_export(call.context(), summary));
    return summary;
}

}  // namespace zv::commands
