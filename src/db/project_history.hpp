#pragma once

// The history of a project as its page browses it: its rows of `operations` and `reports`, newest
// first, page by page, and one entry of each with its long texts. Read only; the caller holds the
// catalogue lock.

#include "db/error.hpp"
#include "db/statement.hpp"
#include "records/history.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string_view>

namespace zv::db {

inline constexpr std::uint32_t kHistoryPageSize = 50;

// Seven columns: five texts, then two texts or NULL (the summary).
std::expected<records::ProjectOperation, DbError> read_project_operation_row(const Row& row);
// Five columns: three texts, a text or NULL, a text.
std::expected<records::ProjectReport, DbError> read_report_row(const Row& row);

// A page holds at most `limit` entries (0 counts as 1, above 50 as 50) from `offset`, newest first by
// instant, the greater id first among equals; `next_offset` is set while at least one more entry
// follows.
std::expected<records::ProjectOperationPage, DbError> list_project_operations(sqlite3& db, std::string_view project_id,
                                                                              std::uint32_t limit,
                                                                              std::uint32_t offset);
std::expected<records::ProjectReportPage, DbError> list_project_reports(sqlite3& db, std::string_view project_id,
                                                                        std::uint32_t limit, std::uint32_t offset);

// The entry of this project with this id; "Query returned no rows" when the project has none.
std::expected<records::ProjectOperationDetail, DbError> load_project_operation(sqlite3& db, std::string_view project_id,
                                                                               std::string_view id);
std::expected<records::ProjectReportDetail, DbError> load_project_report(sqlite3& db, std::string_view project_id,
                                                                         std::string_view id);

}  // namespace zv::db
