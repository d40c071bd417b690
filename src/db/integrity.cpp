#include "db/integrity.hpp"

#include "db/statement.hpp"
#include "text/failure.hpp"

namespace zv::db {
namespace {

std::expected<void, std::string> check_structure(sqlite3& db) {
    auto statement = Statement::prepare(db, "PRAGMA integrity_check");
    if (!statement) return std::unexpected(error_text(std::move(statement.error())));
    auto first_line = query_single_row(*statement, first_column_text);
    if (!first_line) return std::unexpected(error_text(std::move(first_line.error())));
    if (*first_line != "ok") return std::unexpected("Base endommagée : " + *first_line);
    return {};
}

std::expected<void, std::string> check_references(sqlite3& db) {
    auto statement = Statement::prepare(db, "PRAGMA foreign_key_check");
    if (!statement) return std::unexpected(error_text(std::move(statement.error())));
    const auto step = statement->step();
    if (!step) return text::fail(step.error());
    if (*step == Statement::Step::row) return std::unexpected("Références incohérentes dans la base");
    return {};
}

}  // namespace

std::expected<void, std::string> check_database_integrity(sqlite3& db) {
    if (auto structure = check_structure(db); !structure) return structure;
    return check_references(db);
}

}  // namespace zv::db
