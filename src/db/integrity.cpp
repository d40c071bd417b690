/*
 * Runs SQLite's two checks in order and stops at the first failure, so the foreign-key check runs
 * only after the structure check reported "ok".
 */
#include "db/integrity.hpp"

#include "db/statement.hpp"
#include "text/failure.hpp"

namespace zv::db {
namespace {

std::expected<void, std::string> check_structure(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, "PRAGMA integrity_check"));
    // A healthy database gives the single row "ok"; otherwise the first row is the first problem
    // found, and it goes into the message.
    const std::string first_line = ZV_TRY(query_single_row(statement, first_column_text));
    if (first_line != "ok") return std::unexpected("Base endommagée : " + first_line);
    return {};
}

std::expected<void, std::string> check_references(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, "PRAGMA foreign_key_check"));
    const Statement::Step step = ZV_TRY(statement.step());
    // foreign_key_check gives one row per violation, so only whether a first row exists matters.
    if (step == Statement::Step::row) return std::unexpected("Références incohérentes dans la base");
    return {};
}

}  // namespace

std::expected<void, std::string> check_database_integrity(sqlite3& db) {
    ZV_TRY(check_structure(db));
    return check_references(db);
}

}  // namespace zv::db
