/*
 * Builds the dashboard summary from the catalogue. The cards to watch and the pending exports come
 * straight from queries. Each delivery row is classified by delivery_status, then folded into
 * per-status counters and a bounded attention list. get_dashboard_summary only takes the lock and
 * calls dashboard_summary.
 */
#include "commands/dashboard.hpp"

#include "commands/projects.hpp"
#include "db/dashboard.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

namespace {

// Caps the attention list. Rows beyond the twentieth whose status is not "conformant" are still
// counted but not listed.
constexpr std::size_t kAttentionLimit = 20;

// Returns a reference into counts so that the caller can increment the matching field. Any status
// not listed here is counted in unknown.
std::int64_t& count_for(records::DeliveryCounts& counts, std::string_view status) {
    if (status == "never_checked") return counts.never_checked;
    if (status == "non_conformant") return counts.non_conformant;
    if (status == "partial") return counts.partial;
    if (status == "stale") return counts.stale;
    if (status == "failed") return counts.failed;
    if (status == "conformant") return counts.conformant;
    if (status == "checking") return counts.checking;
    return counts.unknown;
}

void fold_delivery_row(records::DashboardSummary& summary, const DeliveryRow& row) {
    const std::string_view status = delivery_status(row);
    // Every delivery row counts as one active project, so active_projects equals the number of
    // rows listed.
    ++summary.active_projects;
    ++count_for(summary.deliveries, status);
    if (status != "conformant" && summary.delivery_attention.size() < kAttentionLimit) {
        summary.delivery_attention.push_back(records::DeliveryAttentionItem{
            row.project_id, row.name, std::string(status), row.report_time, row.report_id});
    }
}

}  // namespace

std::string_view delivery_status(const DeliveryRow& row) {
    // A missing check status reads as empty, which matches none of the in-progress or failed
    // words.
    const std::string check = row.latest_check_status.value_or("");
    if (check == "queued" || check == "running") return "checking";
    if (check == "error" || check == "cancelled" || check == "interrupted") return "failed";
    if (!row.report_id) return "never_checked";
    if (row.stale) return "stale";
    // The verdict is read only when both it and a qualification type are present. For example,
    // "conforme" without a qualification type gives "unknown".
    if (!row.conformity || !row.qualification_type) return "unknown";
    if (*row.conformity == "conforme") return "conformant";
    if (*row.conformity == "partiel") return "partial";
    if (*row.conformity == "non_conforme") return "non_conformant";
    return "unknown";
}

std::expected<records::DashboardSummary, std::string> dashboard_summary(sqlite3& db) {
    records::DashboardSummary summary;
    summary.cards_to_watch = ZV_TRY(db::count_cards_to_watch(db));
    summary.pending_exports = ZV_TRY(db::count_pending_exports(db));
    const std::vector<DeliveryRow> deliveries = ZV_TRY(db::list_delivery_rows(db));
    for (const DeliveryRow& row : deliveries) fold_delivery_row(summary, row);
    summary.recent_projects = ZV_TRY(db::list_recent_active_projects(db));
    return summary;
}

std::expected<records::DashboardSummary, std::string> get_dashboard_summary(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return dashboard_summary(database(held));
}

}  // namespace zv::commands
