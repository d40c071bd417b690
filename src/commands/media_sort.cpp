/*
 * Plans and applies a media sort. Planning builds the plan in the call's blocking task and
 * registers it process-wide with the operation's project. Applying checks the mode and takes the
 * plan out of the registry. Under the catalogue lock it checks that the operation's project still
 * matches the plan's. It then runs the plan in the blocking task with progress events and a
 * journal attachment, and records a module journal entry under the lock. Build, registration and
 * execution failures get a French prefix; other errors pass through unchanged.
 */
#include "commands/media_sort.hpp"

#include "commands/operations.hpp"
#include "json/record.hpp"
#include "records/progress.hpp"
#include "text/failure.hpp"

#include <exception>
#include <filesystem>
#include <utility>

namespace zv::commands {

namespace {

std::unexpected<std::string> prefixed(std::string_view prefix, std::string_view text) {
    return std::unexpected(std::string(prefix) + std::string(text));
}

// The sink holds the bus by reference, so it must not outlive it; a failed emit is ignored and the
// sort goes on.
core::SortProgress sort_progress_on(runtime::EventBus& events) {
    return [&events](const records::ProgressPayload& payload) {
        (void)events.emit_json_text(records::kSortProgressEvent, records::serialize_progress_payload(payload));
    };
}

// A plan runs only in the project in which it was simulated; no project on both sides passes.
std::expected<void, std::string> check_plan_project(const LongCommandContext& context,
                                                    const std::optional<std::string>& plan_project) {
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    auto operation = ZV_TRY(db::load_managed_operation(database(held), context.operation_id));
    // Compares the optionals whole: a project on one side and none on the other differ, and so do
    // two different ids.
    if (operation.project_id != plan_project) {
        return text::fail(kSortProjectChanged);
    }
    return {};
}

std::expected<void, std::string> record_sort(const LongCommandContext& context, const core::TakenSortPlan& taken,
                                             const core::SortReport& report) {
    auto held = ZV_TRY(lock_catalogue(context.app.state));
    const db::ModuleJournal entry{context.operation_id,
                                  taken.project_id,
                                  std::string(kSortModuleName),
                                  report.mode,
                                  report.failed > 0 ? "partial" : "done",
                                  sort_summary_json(taken.plan, report),
                                  report.journal_path};
    return db::record_module_journal(database(held), entry);
}

LongOutcome<core::SortReport> apply_checked_sort(LongCommandCall& call, const std::string& plan_id,
                                                 const std::string& mode) {
    if (mode != "copy" && mode != "move") {
        return text::fail(kUnknownSortMode);
    }
    auto taken = ZV_TRY(core::SortPlanRegistry::process_wide().take(plan_id));
    const auto& context = call.context();
    ZV_TRY(check_plan_project(context, taken.project_id));
    // The task borrows taken.plan by reference, which holds because in_blocking_pool waits for the
    // task before taken goes out of scope.
    auto report = ZV_TRY(call.in_blocking_pool(
        [&plan = taken.plan, move = mode == "move", attach = journal_attachment_of(context),
         progress = sort_progress_on(context.app.events)]() -> std::expected<core::SortReport, std::string> {
            auto executed = core::execute_sort_plan(plan, move, attach, progress);
            if (!executed) {
                return prefixed("Tri impossible : ", executed.error());
            }
            return executed;
        }));
    // Recording comes after the sort, so if it fails the files already copied or moved stay that
    // way and the recording error is the outcome.
    ZV_TRY(record_sort(context, taken, report));
    return report;
}

}  // namespace

std::string sort_summary_json(const core::SortPlan& plan, const core::SortReport& report) {
    // json::Value objects keep their keys in byte order: dest, done, failed, planId, source, total.
    const json::Value summary{{"source", plan.source_root}, {"dest", plan.dest_root}, {"planId", plan.plan_id},
                              {"total", report.total},      {"done", report.done},    {"failed", report.failed}};
    return summary.dump();
}

LongOutcome<core::SortPlan> plan_media_sort(LongCommandCall& call, const std::string& source, const std::string& dest) {
    return call.in_blocking_pool([source = std::filesystem::path(source), dest = std::filesystem::path(dest),
                                  project = call.context().project_id]() -> std::expected<core::SortPlan, std::string> {
        auto built = core::build_sort_plan(source, dest);
        if (!built) {
            return prefixed("Simulation impossible : ", built.error());
        }
        // The project was copied into the task; registering the plan with it is what lets apply
        // compare projects later.
        auto registered = core::SortPlanRegistry::process_wide().register_plan(std::move(*built), project);
        if (!registered) {
            return prefixed("Simulation impossible : ", registered.error());
        }
        return registered;
    });
}

LongOutcome<core::SortReport> apply_media_sort(LongCommandCall& call, const std::string& plan_id,
                                               const std::string& mode) {
    try {
        // An escaping exception's what() text becomes the outcome with no prefix, so the runner
        // sees an ordinary error rather than an abnormal end.
        return apply_checked_sort(call, plan_id, mode);
    } catch (const std::exception& error) {
        // An allocation that failed; what was sorted stays sorted and journalled.
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace zv::commands
