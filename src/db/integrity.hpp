#pragma once

#include <sqlite3.h>

#include <expected>
#include <string>

namespace zv::db {

// The one test of a database's health: SQLite's integrity check, then its foreign-key check.
// Fails with "Base endommagée : {}" (the first line of the integrity report), "Références
// incohérentes dans la base", or the text of a database failure.
std::expected<void, std::string> check_database_integrity(sqlite3& db);

}  // namespace zv::db
