#pragma once

#include "catalogue_fixture.hpp"

#include "db/connection.hpp"

#include <stdexcept>

namespace zv::db::test {

// A catalogue at version 4 in memory, for the stores that read and write its tables.
inline Connection catalogue_v4() {
    auto db = open_memory_database();
    if (!db) throw std::runtime_error(error_text(db.error()));
    exec(**db, "PRAGMA foreign_keys = 1");
    build_catalogue_at_version(**db, 4);
    return std::move(*db);
}

}  // namespace zv::db::test
