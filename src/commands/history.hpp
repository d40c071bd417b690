#pragma once

// A project's history as the project page browses it: its operations and its reports, newest first,
// page by page, and one entry of each opened with its long texts. Read only.

#include "commands/app_state.hpp"
#include "db/project_history.hpp"
#include "records/history.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kHistoryOperationNotFoundMessage = "Opération introuvable dans ce projet";
inline constexpr std::string_view kHistoryReportNotFoundMessage = "Rapport introuvable dans ce projet";

// The page size and the row mapping live with the history's statements.
using db::kHistoryPageSize;
using db::read_project_operation_row;

// The commands: take the catalogue lock (a poisoned lock is refused), fill the defaults (limit 50,
// offset 0) and read the page or the entry (db/project_history.hpp). A list failure is the
// database's text; every failure of a lookup is its one fixed text.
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
