/*
 * Adds one report row per call under a newly drawn id; a failed insert comes back as text.
 */
#include "db/reports.hpp"

#include "db/error.hpp"
#include "db/statement.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"

#include <string_view>

namespace zv::db {

namespace {

// Parameters ?1 to ?7 follow the column list, so the arguments must come in that same order.
constexpr std::string_view kInsertReport =
    "INSERT INTO reports (id, project_id, report_type, title, content_json, file_path, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

}  // namespace

std::expected<void, std::string> insert_report(sqlite3& db, const NewReport& report) {
    ZV_TRY(execute_statement(db, kInsertReport, runtime::new_uuid(), report.project_id, report.report_type,
                             report.title, report.content_json, report.file_path, report.created_at));
    return {};
}

}  // namespace zv::db
