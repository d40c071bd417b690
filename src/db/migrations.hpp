#pragma once

#include "db/error.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv::db {

// One column of a table as SQLite's table_info pragma describes it (its id and default are not kept).
struct TableColumn {
    std::string name;
    std::string type;  // the declared type as written, "TEXT", "INTEGER", ...
    std::int64_t notnull = 0;
    std::int64_t pk = 0;  // 0, or the column's 1-based position in the primary key

    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// The columns of a table of the main database in column order; empty when the table does not exist.
std::expected<std::vector<TableColumn>, DbError> read_table_columns(sqlite3& db, std::string_view table);

// Checks that every table of the catalogue has at least the columns of version 4, each with its
// declared type, NOT NULL and primary-key position. Extra tables and columns pass.
// Fails with "Schéma de données incomplet : {}" naming the first table found wanting.
std::expected<void, std::string> verify_catalogue_schema(sqlite3& db);

// Brings the catalogue opened at `database_path` to version 4 in one transaction, after a verified
// snapshot of an existing older catalogue in a new folder "migration-backup-{uuid}" beside it. A
// catalogue that is newer, or of a form that is not recognised, is refused without any change.
// Also at version 4 the integrity and the shape of every table are checked before the commit.
std::expected<void, std::string> migrate_catalogue(sqlite3& db, const std::filesystem::path& database_path);

}  // namespace zv::db
