/*
 * The project history commands are read only, and each one holds the catalogue lock for a single
 * query. The two lists fill a missing limit or offset with kHistoryPageSize and 0 before querying.
 * The two lookups turn an empty result into their one fixed not-found text and move the found
 * detail out.
 */
#include "commands/history.hpp"

#include "db/project_history.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

std::expected<records::ProjectOperationPage, std::string> list_project_operations_locked(
    const AppState& state, std::string_view project_id, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset) {
    auto held = ZV_TRY(lock_catalogue(state));
    // For example, no limit with offset 100 reads kHistoryPageSize rows starting at row 100; a
    // limit of 10 with no offset reads the first 10.
    return ZV_TRY(
        db::list_project_operations(database(held), project_id, limit.value_or(kHistoryPageSize), offset.value_or(0)));
}

std::expected<records::ProjectReportPage, std::string> list_project_reports_locked(
    const AppState& state, std::string_view project_id, std::optional<std::uint32_t> limit,
    std::optional<std::uint32_t> offset) {
    auto held = ZV_TRY(lock_catalogue(state));
    return ZV_TRY(
        db::list_project_reports(database(held), project_id, limit.value_or(kHistoryPageSize), offset.value_or(0)));
}

std::expected<records::ProjectOperationDetail, std::string> get_project_operation_locked(const AppState& state,
                                                                                         std::string_view project_id,
                                                                                         std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    auto detail = db::load_project_operation(database(held), project_id, id);
    // Any empty result, whatever its cause, gives the same fixed text, so a caller cannot tell an
    // unknown id apart from another failure.
    if (!detail) return std::unexpected(std::string(kHistoryOperationNotFoundMessage));
    return std::move(*detail);
}

std::expected<records::ProjectReportDetail, std::string> get_project_report_locked(const AppState& state,
                                                                                   std::string_view project_id,
                                                                                   std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    auto detail = db::load_project_report(database(held), project_id, id);
    // The same rule applies to reports: an empty lookup becomes kHistoryReportNotFoundMessage.
    if (!detail) return std::unexpected(std::string(kHistoryReportNotFoundMessage));
    return std::move(*detail);
}

}  // namespace zv::commands
