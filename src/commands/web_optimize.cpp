/*
 * Holds the web optimiser's two long commands. Each checks on the calling thread that the source
 * folder exists, then runs the imaging work on the blocking pool. optimize_gallery also refuses a
 * destination equal to, inside or around the source, and reports progress through a bus sink.
 * After a successful run it records the summary in the module journal under the catalogue lock.
 */
#include "commands/web_optimize.hpp"

#include "commands/tool_support.hpp"
#include "core/path_guard.hpp"
#include "imaging/web_optimize.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"

#include <filesystem>
#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// Status is "partial" when any picture failed and "done" otherwise: failed = 2 gives "partial". A
// lock failure is returned as an error through lock_catalogue rather than thrown.
std::expected<void, std::string> record_optimization(const LongCommandContext& context,
                                                     const imaging::OptimizeSummary& summary) {
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    return db::record_module_journal(
        database(held),
        db::ModuleJournal{context.operation_id, context.project_id, "website_gallery_optimizer", "optimize",
                          summary.failed > 0 ? "partial" : "done", json::write_record(summary), std::nullopt});
}

}  // namespace

LongOutcome<std::vector<imaging::OptimizePlanEntry>> plan_web_optimize(LongCommandCall& call, const std::string& source,
                                                                       const std::string& dest,
                                                                       const std::string& prefix) {
    // Checked before any pool job is scheduled, so a missing source answers kSourceFolderMissing
    // without doing work.
    if (!platform::names_existing_folder(source)) {
        return std::unexpected(std::string(kSourceFolderMissing));
    }
    auto plan = call.in_blocking_pool([source = fs::path(source), dest = fs::path(dest), prefix] {
        return imaging::plan_web_optimization(source, dest, prefix);
    });
    // Every error from the pool call or the planner gets the prefix "Aperçu impossible : ", e.g.
    // "x" becomes "Aperçu impossible : x".
    if (!plan) {
        return std::unexpected("Aperçu impossible : " + plan.error());
    }
    return std::move(*plan);
}

LongOutcome<imaging::OptimizeSummary> optimize_gallery(LongCommandCall& call, const std::string& source,
                                                       const std::string& dest, const std::string& preset,
                                                       const std::string& prefix) {
    if (!platform::names_existing_folder(source)) {
        return std::unexpected(std::string(kSourceFolderMissing));
    }
    // A destination inside the source would be listed as source by the next run, and one around it
    // would hold the pictures being read.
    ZV_TRY(core::refuse_dest_equals_source(source, dest));
    auto summary = ZV_TRY(
        call.in_blocking_pool([source = fs::path(source), dest = fs::path(dest), preset, prefix,
                               progress = progress_on(call.context().app.events, records::kOptimizeProgressEvent)] {
            return imaging::optimize_gallery_images(source, dest, preset, prefix, progress);
        }));
    // The summary is recorded only after the run succeeds. If recording fails, the command returns
    // that error even though the JPEGs are already written.
    ZV_TRY(record_optimization(call.context(), summary));
    return summary;
}

}  // namespace zv::commands
