#pragma once

// The store of live teaser preparations: the finished operation that records the creation of a
// teaser's folder tree. The caller holds the catalogue lock.

#include "db/error.hpp"

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zv::db {

// Records the finished `teaser_live_prep` / `create_structure` operation under a new id, of the
// project when there is one, started and finished at `stamp`, with its summary.
std::expected<void, DbError> insert_teaser_creation_operation(sqlite3& db, const std::optional<std::string>& project_id,
                                                              std::string_view stamp, std::string_view summary_json);

}  // namespace zv::db
