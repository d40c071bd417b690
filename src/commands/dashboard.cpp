#include "commands/dashboard.hpp"

#include "commands/projects.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

namespace {

constexpr std::size_t kAttentionLimit = 20;

constexpr std::string_view kCardsToWatch =
    "SELECT count(*) FROM memory_cards WHERE status IN ('surveiller','remplacer')";

// Every operation type that begins with "export_" (the underscore escaped), and the two other
// exporting tools.
constexpr std::string_view kPendingExports =
    "SELECT count(*) FROM operations WHERE status IN ('queued','running') AND (operation_type LIKE 'export\\_%' "
    "ESCAPE '\\' OR operation_type IN ('optimize_gallery','extract_raw_previews'))";

// One row per active project, newest first by instant: its latest delivery report, whether files
// of the project changed after that report, and the status of the latest check started after it.
constexpr std::string_view kDeliveryRows =
    "\n"
    " SELECT p.id,COALESCE(NULLIF(p.couple_name,''),p.name),r.id,r.created_at,\n"
    " CASE WHEN json_valid(r.content_json) THEN json_extract(r.content_json,'$.conformity') END,\n"
    " CASE WHEN json_valid(r.content_json) THEN json_type(r.content_json,'$.items[0].qualification') END,\n"
    " EXISTS(SELECT 1 FROM operations o WHERE o.project_id=p.id AND "
    "julianday(COALESCE(o.finished_at,o.started_at))>julianday(r.created_at) AND (\n"
    "   (o.operation_type IN ('copy','move','backup','export','optimize','extract','restore','run_backup',"
    "'apply_media_sort','optimize_gallery','quarantine','quarantine_duplicates','restore_quarantine',"
    "'extract_raw_previews','export_album','export_ordered','export_selection','export_before_after'))\n"
    "   OR (o.operation_type IN ('scan','scan_media_folder') AND CASE WHEN json_valid(o.summary_json) THEN "
    "COALESCE(json_extract(o.summary_json,'$.inserted'),0)>0 OR COALESCE(json_extract(o.summary_json,'$.updated'),0)>0 "
    "OR COALESCE(json_extract(o.summary_json,'$.missing'),0)>0 OR json_extract(o.summary_json,'$.complete')=0 "
    "ELSE 1 END)\n"
    " )),\n"
    " (SELECT o.status FROM operations o WHERE o.project_id=p.id AND o.operation_type='check_delivery' AND "
    "(r.id IS NULL OR julianday(o.started_at)>julianday(r.created_at)) ORDER BY julianday(o.started_at) DESC,"
    "o.id DESC LIMIT 1)\n"
    " FROM projects p LEFT JOIN reports r ON r.id=(SELECT rr.id FROM reports rr WHERE rr.project_id=p.id AND "
    "rr.report_type='delivery_check' ORDER BY julianday(rr.created_at) DESC,rr.id DESC LIMIT 1)\n"
    " WHERE p.status='active' ORDER BY julianday(p.created_at) DESC,p.id DESC\n"
    " ";

constexpr std::string_view kRecentProjects =
    "SELECT id,name,couple_name,event_date,location,event_type,package_name,main_folder,created_at,status "
    "FROM projects WHERE status='active' ORDER BY julianday(created_at) DESC,id DESC LIMIT 3";

std::expected<std::int64_t, std::string> count_of(sqlite3& db, std::string_view sql) {
    auto statement = db::Statement::prepare(db, sql);
    if (!statement) return text::fail(statement.error());
    auto count = db::query_single_row(*statement, [](const db::Row& row) { return row.integer(0); });
    if (!count) return text::fail(count.error());
    return *count;
}

std::expected<DeliveryRow, db::DbError> read_delivery_row(const db::Row& row) {
    db::RowReader read(row);
    DeliveryRow delivery;
    delivery.project_id = read.text(0);
    delivery.name = read.text(1);
    delivery.report_id = read.optional_text(2);
    delivery.report_time = read.optional_text(3);
    delivery.conformity = read.optional_text(4);
    delivery.qualification_type = read.optional_text(5);
    delivery.stale = read.flag(6);
    delivery.latest_check_status = read.optional_text(7);
    return read.finish(std::move(delivery));
}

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
    ++summary.active_projects;
    ++count_for(summary.deliveries, status);
    if (status != "conformant" && summary.delivery_attention.size() < kAttentionLimit) {
        summary.delivery_attention.push_back(records::DeliveryAttentionItem{
            row.project_id, row.name, std::string(status), row.report_time, row.report_id});
    }
}

std::expected<void, std::string> fold_deliveries(sqlite3& db, records::DashboardSummary& summary) {
    auto statement = db::Statement::prepare(db, kDeliveryRows);
    if (!statement) return text::fail(statement.error());
    auto rows = db::collect_rows(*statement, read_delivery_row);
    if (!rows) return text::fail(rows.error());
    for (const DeliveryRow& row : *rows) fold_delivery_row(summary, row);
    return {};
}

std::expected<std::vector<records::Project>, std::string> recent_projects(sqlite3& db) {
    auto statement = db::Statement::prepare(db, kRecentProjects);
    if (!statement) return text::fail(statement.error());
    auto projects = db::collect_rows(*statement, read_project_row);
    if (!projects) return text::fail(projects.error());
    return std::move(*projects);
}

}  // namespace

std::string_view delivery_status(const DeliveryRow& row) {
    const std::string check = row.latest_check_status.value_or("");
    if (check == "queued" || check == "running") return "checking";
    if (check == "error" || check == "cancelled" || check == "interrupted") return "failed";
    if (!row.report_id) return "never_checked";
    if (row.stale) return "stale";
    if (!row.conformity || !row.qualification_type) return "unknown";
    if (*row.conformity == "conforme") return "conformant";
    if (*row.conformity == "partiel") return "partial";
    if (*row.conformity == "non_conforme") return "non_conformant";
    return "unknown";
}

std::expected<records::DashboardSummary, std::string> dashboard_summary(sqlite3& db) {
    records::DashboardSummary summary;
    auto cards = count_of(db, kCardsToWatch);
    if (!cards) return std::unexpected(std::move(cards.error()));
    summary.cards_to_watch = *cards;
    auto exports = count_of(db, kPendingExports);
    if (!exports) return std::unexpected(std::move(exports.error()));
    summary.pending_exports = *exports;
    if (auto folded = fold_deliveries(db, summary); !folded) return std::unexpected(std::move(folded.error()));
    auto recent = recent_projects(db);
    if (!recent) return std::unexpected(std::move(recent.error()));
    summary.recent_projects = std::move(*recent);
    return summary;
}

std::expected<records::DashboardSummary, std::string> get_dashboard_summary(const AppState& state) {
    auto held = lock_catalogue(state);
    if (!held) return std::unexpected(std::move(held.error()));
    return dashboard_summary(database(*held));
}

}  // namespace zv::commands
