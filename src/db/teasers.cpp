/*
 * Records the creation of a teaser structure as an operation row that is already done, with a
 * fresh UUID.
 */
#include "db/teasers.hpp"

#include "db/statement.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"

namespace zv::db {

namespace {

// ?3 fills both started_at and finished_at, so the operation shows no duration.
constexpr std::string_view kInsertTeaserOperation =
    "INSERT INTO operations (id, project_id, module_name, operation_type, status,\n"
    "started_at, finished_at, summary_json)\n"
    "VALUES (?1, ?2, 'teaser_live_prep', 'create_structure', 'done', ?3, ?3, ?4)";

}  // namespace

std::expected<void, DbError> insert_teaser_creation_operation(sqlite3& db, const std::optional<std::string>& project_id,
                                                              std::string_view stamp, std::string_view summary_json) {
    ZV_TRY(execute_statement(db, kInsertTeaserOperation, runtime::new_uuid(), project_id, stamp, summary_json));
    return {};
}

}  // namespace zv::db
