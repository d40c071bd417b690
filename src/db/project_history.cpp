/*
 * Reads a project's history from `operations` and `reports`. Two page queries and two detail
 * queries, each filtered by project id, run through one paging helper and one single-row helper.
 * The detail readers reuse the list readers for their leading columns and then read their extra
 * columns by index, so each detail query must keep the list query's column order at its front.
 */
#include "db/project_history.hpp"

#include "text/failure.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace zv::db {

namespace {

// The seventh column is a literal NULL, so the shared operation reader, which reads the summary at
// index 6, gives list entries no summary. Ordering by julianday compares instants rather than
// text, and the id tie-break keeps page boundaries stable when two rows share an instant.
constexpr std::string_view kOperationPage =
    "SELECT id,module_name,operation_type,status,started_at,finished_at,NULL FROM operations WHERE project_id=?1 "
    "ORDER BY julianday(started_at) DESC,id DESC LIMIT ?2 OFFSET ?3";
constexpr std::string_view kReportPage =
    "SELECT id,report_type,title,file_path,created_at FROM reports WHERE project_id=?1 "
    "ORDER BY julianday(created_at) DESC,id DESC LIMIT ?2 OFFSET ?3";
// Columns 0 to 6 follow the page query's layout, with the real summary in place of NULL.
// Parameters, error message and log path follow at 7, 8 and 9.
constexpr std::string_view kOperationDetail =
    "SELECT id,module_name,operation_type,status,started_at,finished_at,summary_json,parameters_json,error_message,"
    "log_path FROM operations WHERE project_id=?1 AND id=?2";
constexpr std::string_view kReportDetail =
    "SELECT id,report_type,title,file_path,created_at,content_json FROM reports WHERE project_id=?1 AND id=?2";

// One row more than the page is asked for: its presence tells that a next page exists, without
// counting.
template <class Item, class Mapping>
std::expected<records::PagedList<Item>, DbError> read_history_page(sqlite3& db, std::string_view sql,
                                                                   std::string_view project_id, std::uint32_t limit,
                                                                   std::uint32_t offset, Mapping map_row) {
    // Worked case: limit 0 gives a page of 1 and limit 200 a page of 50. With offset 100 and limit
    // 20, 21 rows are asked for; if all 21 come back, the extra one is dropped and next_offset
    // becomes 120.
    const std::uint32_t page_size = std::clamp<std::uint32_t>(limit, 1, kHistoryPageSize);
    auto statement = ZV_TRY(prepare_bound(db, sql, project_id, std::int64_t{page_size} + 1, std::int64_t{offset}));
    auto items = ZV_TRY(collect_rows(statement, map_row));

    records::PagedList<Item> page;
    if (items.size() > page_size) {
        items.pop_back();
        // The sum is taken in 64 bits and capped at the largest 32-bit value, so an offset of
        // 4,294,967,290 with a page of 50 gives 4,294,967,295 instead of wrapping to a small
        // offset.
        const std::uint64_t next = std::uint64_t{offset} + page_size;
        page.next_offset =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(next, std::numeric_limits<std::uint32_t>::max()));
    }
    page.items = std::move(items);
    return page;
}

// Reads the same row twice: once through the list reader for columns 0 to 6, then with a second
// reader for the detail-only columns at 7 to 9.
std::expected<records::ProjectOperationDetail, DbError> read_operation_detail_row(const Row& row) {
    auto operation = ZV_TRY(read_project_operation_row(row));
    RowReader read(row);
    records::ProjectOperationDetail detail;
    detail.operation = std::move(operation);
    detail.parameters_json = read.optional_text(7);
    detail.error_message = read.optional_text(8);
    detail.log_path = read.optional_text(9);
    return read.finish(std::move(detail));
}

// Builds on read_report_row for columns 0 to 4 and adds the content at column 5, read as required
// text, unlike the optional file path.
std::expected<records::ProjectReportDetail, DbError> read_report_detail_row(const Row& row) {
    auto report = ZV_TRY(read_report_row(row));
    RowReader read(row);
    records::ProjectReportDetail detail;
    detail.report = std::move(report);
    detail.content_json = read.text(5);
    return read.finish(std::move(detail));
}

template <class Mapping>
std::expected<MappedRecord<Mapping>, DbError> load_history_entry(sqlite3& db, std::string_view sql,
                                                                 std::string_view project_id, std::string_view id,
                                                                 Mapping map_row) {
    // Binding the project id as well as the entry id limits the lookup to this project, so an id
    // that belongs to another project finds no row.
    auto statement = ZV_TRY(prepare_bound(db, sql, project_id, id));
    return query_single_row(statement, map_row);
}

}  // namespace

std::expected<records::ProjectOperation, DbError> read_project_operation_row(const Row& row) {
    RowReader read(row);
    records::ProjectOperation operation;
    operation.id = read.text(0);
    operation.module_name = read.text(1);
    operation.operation_type = read.text(2);
    operation.status = read.text(3);
    operation.started_at = read.text(4);
    operation.finished_at = read.optional_text(5);
    operation.summary_json = read.optional_text(6);
    return read.finish(std::move(operation));
}

std::expected<records::ProjectReport, DbError> read_report_row(const Row& row) {
    RowReader read(row);
    records::ProjectReport report;
    report.id = read.text(0);
    report.report_type = read.text(1);
    report.title = read.text(2);
    report.file_path = read.optional_text(3);
    report.created_at = read.text(4);
    return read.finish(std::move(report));
}

std::expected<records::ProjectOperationPage, DbError> list_project_operations(sqlite3& db, std::string_view project_id,
                                                                              std::uint32_t limit,
                                                                              std::uint32_t offset) {
    return read_history_page<records::ProjectOperation>(db, kOperationPage, project_id, limit, offset,
                                                        read_project_operation_row);
}

std::expected<records::ProjectReportPage, DbError> list_project_reports(sqlite3& db, std::string_view project_id,
                                                                        std::uint32_t limit, std::uint32_t offset) {
    return read_history_page<records::ProjectReport>(db, kReportPage, project_id, limit, offset, read_report_row);
}

std::expected<records::ProjectOperationDetail, DbError> load_project_operation(sqlite3& db, std::string_view project_id,
                                                                               std::string_view id) {
    return load_history_entry(db, kOperationDetail, project_id, id, read_operation_detail_row);
}

std::expected<records::ProjectReportDetail, DbError> load_project_report(sqlite3& db, std::string_view project_id,
                                                                         std::string_view id) {
    return load_history_entry(db, kReportDetail, project_id, id, read_report_detail_row);
}

}  // namespace zv::db
