#pragma once

// The dashboard: active projects, memory cards to watch, exports under way, and where the client
// delivery of every active project stands. Recomputed from the catalogue at every call; nothing is
// stored.

#include "commands/app_state.hpp"
#include "db/dashboard.hpp"
#include "records/dashboard.hpp"

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::commands {

// The row lives with the dashboard's statements.
using db::DeliveryRow;

// The delivery status of one project in its stored form ("never_checked", "non_conformant",
// "partial", "stale", "failed", "conformant", "unknown", "checking"). A check under way or failed
// after the report decides first; then the missing report, the stale report, and the verdict.
std::string_view delivery_status(const DeliveryRow& row);

// The four read-only statements (db/dashboard.hpp) on a connection whose lock the caller holds; the first that fails
// ends the summary with the database's text.
std::expected<records::DashboardSummary, std::string> dashboard_summary(sqlite3& db);

// `get_dashboard_summary`: the summary under the catalogue lock; a poisoned lock is refused.
std::expected<records::DashboardSummary, std::string> get_dashboard_summary(const AppState& state);

}  // namespace zv::commands
