#pragma once

// The dashboard: active projects, memory cards to watch, exports under way, and where the client
// delivery of every active project stands. Recomputed from the catalogue at every call; nothing is
// stored.

#include "commands/app_state.hpp"
#include "db/error.hpp"
#include "db/statement.hpp"
#include "records/dashboard.hpp"

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::commands {

// What the delivery statement gives for one active project.
struct DeliveryRow {
    std::string project_id;
    std::string name;  // the couple name, or the project's name when it has none
    std::optional<std::string> report_id;
    std::optional<std::string> report_time;
    std::optional<std::string> conformity;
    std::optional<std::string> qualification_type;
    bool stale = false;  // files of the project changed after the report
    std::optional<std::string> latest_check_status;
};

// The delivery status of one project in its stored form ("never_checked", "non_conformant",
// "partial", "stale", "failed", "conformant", "unknown", "checking"). A check under way or failed
// after the report decides first; then the missing report, the stale report, and the verdict.
std::string_view delivery_status(const DeliveryRow& row);

// The four read-only statements on a connection whose lock the caller holds; the first that fails
// ends the summary with the database's text.
std::expected<records::DashboardSummary, std::string> dashboard_summary(sqlite3& db);

// `get_dashboard_summary`: the summary under the catalogue lock; a poisoned lock is refused.
std::expected<records::DashboardSummary, std::string> get_dashboard_summary(const AppState& state);

}  // namespace zv::commands
