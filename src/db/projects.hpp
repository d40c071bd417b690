#pragma once

// The store of wedding projects: one row of `projects` each, and the finished operation that records
// the creation of a project's folder. The caller holds the catalogue lock (and its transaction, when
// the rows belong to one).

#include "db/error.hpp"
#include "db/statement.hpp"
#include "records/project_input.hpp"
#include "records/studio_records.hpp"

#include <sqlite3.h>

#include <expected>
#include <string_view>
#include <vector>

namespace zv::db {

// Maps a row of "id, name, couple_name, event_date, location, event_type, package_name, main_folder,
// created_at, status": the first, second and last two must be text; the others may be NULL (empty).
std::expected<records::Project, DbError> read_project_row(const Row& row);

// Every project, newest first by the text of its creation time.
std::expected<std::vector<records::Project>, DbError> list_projects(sqlite3& db);

// "Query returned no rows" for an unknown id.
std::expected<records::Project, DbError> load_project(sqlite3& db, std::string_view id);

// Stores a new active project: its id, name, folder and creation time from the record, the rest of
// what the user typed from the input; the update time is the creation time.
std::expected<void, DbError> insert_project(sqlite3& db, const records::Project& project,
                                            const records::ProjectInput& input);

// Records the finished `wedding_project_generator` / `create_structure` operation of the project,
// started and finished at its creation time, with its summary.
std::expected<void, DbError> insert_project_creation_operation(sqlite3& db, const records::Project& project,
                                                               std::string_view summary_json);

}  // namespace zv::db
