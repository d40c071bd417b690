/*
 * Reads and writes project rows. Listing and loading share one ten-column query shape mapped by a
 * single row reader. Creation is two separate inserts: the project itself, and a finished
 * operation row marking its creation. Neither insert opens a transaction, so keeping the two
 * together is left to the caller.
 */
#include "db/projects.hpp"

#include "runtime/uuid.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::db {

namespace {

// Sorted by the created_at text itself, newest first by string comparison, not by julianday as the
// history pages are.
constexpr std::string_view kListProjects =
    "SELECT id, name, couple_name, event_date, location, event_type, package_name, main_folder, created_at, status "
    "FROM projects ORDER BY created_at DESC";
constexpr std::string_view kLoadProject =
    "SELECT id, name, couple_name, event_date, location, event_type, package_name, main_folder, created_at, status "
    "FROM projects WHERE id = ?1";
// Bound values must follow ?1 to ?18 exactly. Status is fixed to active here rather than taken
// from the record.
constexpr std::string_view kInsertProject =
    "INSERT INTO projects (id, name, couple_name, event_date, location, event_type, package_name, "
    "main_folder, photographer, videographer, assistants, has_drone, has_live_teaser, has_album, "
    "contract_link, notes, created_at, updated_at, status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, 'active')";
constexpr std::string_view kInsertCreationOperation =
    "INSERT INTO operations (id, project_id, module_name, operation_type, status,\n"
    "started_at, finished_at, summary_json)\n"
    "VALUES (?1, ?2, 'wedding_project_generator', 'create_structure', 'done', ?3, ?3, ?4)";

}  // namespace

// The six descriptive columns 2 to 7 may be NULL and become empty strings, so a caller cannot tell
// NULL from a stored empty text. Id, name, created_at and status are read as required.
std::expected<records::Project, DbError> read_project_row(const Row& row) {
    RowReader read(row);
    records::Project project;
    project.id = read.text(0);
    project.name = read.text(1);
    project.couple_name = read.optional_text(2).value_or("");
    project.event_date = read.optional_text(3).value_or("");
    project.location = read.optional_text(4).value_or("");
    project.event_type = read.optional_text(5).value_or("");
    project.package_name = read.optional_text(6).value_or("");
    project.main_folder = read.optional_text(7).value_or("");
    project.created_at = read.text(8);
    project.status = read.text(9);
    return read.finish(std::move(project));
}

std::expected<std::vector<records::Project>, DbError> list_projects(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kListProjects));
    return collect_rows(statement, read_project_row);
}

std::expected<records::Project, DbError> load_project(sqlite3& db, std::string_view id) {
    auto statement = ZV_TRY(prepare_bound(db, kLoadProject, id));
    return query_single_row(statement, read_project_row);
}

std::expected<void, DbError> insert_project(sqlite3& db, const records::Project& project,
                                            const records::ProjectInput& input) {
    // project.created_at is bound twice, filling both created_at and updated_at, so a new project
    // starts with equal times.
    ZV_TRY(execute_statement(db, kInsertProject, project.id, project.name, input.couple_name, input.event_date,
                             input.location, input.event_type, input.package_name, project.main_folder,
                             input.photographer, input.videographer, input.assistants, input.has_drone,
                             input.has_live_teaser, input.has_album, input.contract_link, input.notes,
                             project.created_at, project.created_at));
    return {};
}

std::expected<void, DbError> insert_project_creation_operation(sqlite3& db, const records::Project& project,
                                                               std::string_view summary_json) {
    // A fresh UUID per call gives a new operation row each time, with no request id, so calling
    // this twice records two creation operations. ?3 fills both start and end with the project's
    // creation time.
    ZV_TRY(execute_statement(db, kInsertCreationOperation, runtime::new_uuid(), project.id, project.created_at,
                             summary_json));
    return {};
}

}  // namespace zv::db
