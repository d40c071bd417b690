#pragma once

// The store of reports: one row of `reports` per summary that a tool leaves for the project's
// history. The caller holds the catalogue lock (and its transaction, when the row belongs to one).

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>

namespace zv::db {

struct NewReport {
    std::optional<std::string> project_id{};
    std::string report_type{};
    std::string title{};
    std::string content_json{};
    // The report file on disk, when the tool wrote one; stored as NULL otherwise.
    std::optional<std::string> file_path{};
    std::string created_at{};
};

// Inserts the report under a new id; fails with the database error's text.
std::expected<void, std::string> insert_report(sqlite3& db, const NewReport& report);

}  // namespace zv::db
