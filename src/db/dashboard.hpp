#pragma once

// The read-only statements of the dashboard: the cards to watch, the exports under way, where the
// delivery of every active project stands, and the latest active projects. The caller holds the
// catalogue lock.

#include "db/error.hpp"
#include "records/studio_records.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zv::db {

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

// The memory cards whose status is "surveiller" or "remplacer".
std::expected<std::int64_t, DbError> count_cards_to_watch(sqlite3& db);

// The queued or running operations of the exporting tools (every type beginning with "export_",
// "optimize_gallery", "extract_raw_previews").
std::expected<std::int64_t, DbError> count_pending_exports(sqlite3& db);

// One row per active project, newest first by instant: its latest delivery report, whether files of
// the project changed after that report, and the status of the latest check started after it.
std::expected<std::vector<DeliveryRow>, DbError> list_delivery_rows(sqlite3& db);

// The three latest active projects, newest first by instant.
std::expected<std::vector<records::Project>, DbError> list_recent_active_projects(sqlite3& db);

}  // namespace zv::db
