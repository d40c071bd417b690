#pragma once

// A project's history as the project page browses it: its operations and its reports, newest first,
// page by page, and one entry of each opened with its long texts. Read only.

#include "commands/app_state.hpp"
#include "db/error.hpp"
#include "db/statement.hpp"
#include "records/history.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::uint32_t kHistoryPageSize = 50;
inline constexpr std::string_view kHistoryOperationNotFoundMessage = "Opération introuvable dans ce projet";
inline constexpr std::string_view kHistoryReportNotFoundMessage = "Rapport introuvable dans ce projet";

// Seven columns: five texts, then two texts or NULL (the summary).
std::expected<records::ProjectOperation, db::DbError> read_project_operation_row(const db::Row& row);
// Five columns: three texts, a text or NULL, a text.
std::expected<records::ProjectReport, db::DbError> read_report_row(const db::Row& row);

// The bodies, on a connection whose lock the caller holds. A page holds at most `limit` entries (0
// counts as 1, above 50 as 50) from `offset`, newest first by instant, the greater id first among
// equals; `next_offset` is set while at least one more entry follows. A list failure is the
// database's text; every failure of a lookup is its one fixed text.
std::expected<records::ProjectOperationPage, std::string> list_project_operations(sqlite3& db,
                                                                                  std::string_view project_id,
                                                                                  std::uint32_t limit,
                                                                                  std::uint32_t offset);
std::expected<records::ProjectReportPage, std::string> list_project_reports(sqlite3& db, std::string_view project_id,
                                                                            std::uint32_t limit, std::uint32_t offset);
std::expected<records::ProjectOperationDetail, std::string> get_project_operation(sqlite3& db,
                                                                                  std::string_view project_id,
                                                                                  std::string_view id);
std::expected<records::ProjectReportDetail, std::string> get_project_report(sqlite3& db, std::string_view project_id,
                                                                            std::string_view id);

// The commands: take the catalogue lock (a poisoned lock is refused), fill the defaults (limit 50,
// offset 0) and run the body.
std::expected<records::ProjectOperationPage, std::string> list_project_operations_locked(
    const AppState& state, std::string_view project_id, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset);
std::expected<records::ProjectReportPage, std::string> list_project_reports_locked(const AppState& state,
                                                                                   std::string_view project_id,
                                                                                   std::optional<std::uint32_t> limit,
                                                                                   std::optional<std::uint32_t> offset);
std::expected<records::ProjectOperationDetail, std::string> get_project_operation_locked(const AppState& state,
                                                                                         std::string_view project_id,
                                                                                         std::string_view id);
std::expected<records::ProjectReportDetail, std::string> get_project_report_locked(const AppState& state,
                                                                                   std::string_view project_id,
                                                                                   std::string_view id);

}  // namespace zv::commands
