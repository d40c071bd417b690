/*
 * Reads the dashboard's figures from the catalogue: two counts, one row per active project about
 * its latest delivery check, and the three most recently created active projects. Each public
 * function prepares one fixed statement with no parameters and reads it through the shared row
 * helpers. Dates are compared through julianday, so the rows come out in time order.
 */
#include "db/dashboard.hpp"

#include "db/projects.hpp"
#include "db/statement.hpp"
#include "text/failure.hpp"

#include <string_view>
#include <utility>

namespace zv::db {

namespace {

// Counts the memory cards in either of the two listed statuses.
constexpr std::string_view kCardsToWatch =
    "SELECT count(*) FROM memory_cards WHERE status IN ('surveiller','remplacer')";

// Every operation type that begins with "export_" (the underscore escaped), and the two other
// exporting tools.
constexpr std::string_view kPendingExports =
    "SELECT count(*) FROM operations WHERE status IN ('queued','running') AND (operation_type LIKE 'export\\_%' "
    "ESCAPE '\\' OR operation_type IN ('optimize_gallery','extract_raw_previews'))";

// For each active project, joins its newest delivery_check report, with ties going to the highest
// id. Conformity and the type of the first item's qualification are read only from valid JSON, and
// are otherwise NULL. Stale is set when a later operation may have changed the files: a listed
// copying or exporting type, or a scan whose summary shows inserted, updated or missing files, is
// not complete, or is not valid JSON. Without a report, julianday of NULL makes every comparison
// NULL, so stale is 0.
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

// The optional texts come through COALESCE, so that a column holding a number is named by that
// expression in the read error.
constexpr std::string_view kRecentProjects =
    "SELECT id,name,COALESCE(couple_name,''),COALESCE(event_date,''),COALESCE(location,''),"
    "COALESCE(event_type,''),COALESCE(package_name,''),COALESCE(main_folder,''),created_at,status "
    "FROM projects WHERE status='active' ORDER BY julianday(created_at) DESC,id DESC LIMIT 3";

// Both counts are the single integer of a one-row query.
std::expected<std::int64_t, DbError> count_of_rows(sqlite3& db, std::string_view sql) {
    auto statement = ZV_TRY(Statement::prepare(db, sql));
    return query_single_row(statement, [](const Row& row) { return row.integer(0); });
}

// Reads the eight columns in the order of kDeliveryRows' SELECT list. The report columns are empty
// optionals for a project that has no report.
std::expected<DeliveryRow, DbError> read_delivery_row(const Row& row) {
    RowReader read(row);
    DeliveryRow delivery;
    delivery.project_id = read.text(0);
    delivery.name = read.text(1);
    delivery.report_id = read.optional_text(2);
    delivery.report_time = read.optional_text(3);
    delivery.conformity = read.optional_text(4);
    delivery.qualification_type = read.optional_text(5);
    // Column 6 is the EXISTS result, always 0 or 1.
    delivery.stale = read.flag(6);
    delivery.latest_check_status = read.optional_text(7);
    return read.finish(std::move(delivery));
}

}  // namespace

std::expected<std::int64_t, DbError> count_cards_to_watch(sqlite3& db) { return count_of_rows(db, kCardsToWatch); }

std::expected<std::int64_t, DbError> count_pending_exports(sqlite3& db) { return count_of_rows(db, kPendingExports); }

std::expected<std::vector<DeliveryRow>, DbError> list_delivery_rows(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kDeliveryRows));
    return collect_rows(statement, read_delivery_row);
}

// read_project_row reads the columns in kRecentProjects' order; the LIMIT gives at most three
// projects, newest first.
std::expected<std::vector<records::Project>, DbError> list_recent_active_projects(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kRecentProjects));
    return collect_rows(statement, read_project_row);
}

}  // namespace zv::db
