#pragma once

#include "db/connection.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Catalogues built on real disk from the schema batches themselves, and the means to look at them.
namespace zv::db::test {

// Opens (creating when missing) a catalogue file as the application does: read-write, foreign keys on.
Connection open_catalogue_file(const std::filesystem::path& file);

// Runs SQL that a fixture needs; a failure throws, which fails the test that called it.
void exec(sqlite3& db, std::string_view sql);

// Gives the catalogue the tables of `version` (0 means the first form without a recorded version)
// and records that version.
void build_catalogue_at_version(sqlite3& db, std::int64_t version);

// One row of every table that exists at `version`, with texts, NULLs, numbers and JSON in it.
void fill_catalogue(sqlite3& db, std::int64_t version);

// A row as texts made by SQLite's quote(), for the columns given, in rowid order.
using Rows = std::vector<std::vector<std::string>>;
Rows dump_rows(sqlite3& db, std::string_view table, const std::vector<std::string>& columns);
std::vector<std::string> column_names(sqlite3& db, std::string_view table);

std::int64_t user_version(sqlite3& db);
std::int64_t count_rows(sqlite3& db, std::string_view table);
std::vector<std::string> index_names(sqlite3& db);
std::vector<std::string> table_names(sqlite3& db);

// The folders "migration-backup-*" in a folder.
std::vector<std::filesystem::path> migration_backups(const std::filesystem::path& folder);

// Success, or the failure's text shown in the test's report.
inline ::testing::AssertionResult succeeded(const std::expected<void, std::string>& outcome) {
    if (outcome) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << outcome.error();
}

// Overwrites one page (1-based) of a database file with garbage, from a byte of the page to its end
// (from the middle, only cell contents are hit and the page's header stays readable).
void overwrite_page(const std::filesystem::path& file, std::uint32_t page, std::uint32_t from_byte = 0);

}  // namespace zv::db::test
