#pragma once

#include "core/path_guard.hpp"
#include "db/connection.hpp"

#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <string>

namespace zv::db {

// A verified database copy kept pinned: the new file and the held chain of its folder. Releasing
// it closes the file, then the folder handles.
using SnapshotFile = core::PinnedFile;

// A read-only connection to a database file that is held open meanwhile, with its folder pinned.
// Releasing it closes the connection, then the file and folder handles.
struct PinnedDatabase {
    core::PinnedFile pin;
    Connection connection;
};

// Copies the connection's main database with SQLite's online backup into `target`, a file created
// new (never replacing one, never through a link) inside its pinned parent folder, checks the copy's
// integrity read-only and flushes it to disk. Fails with "Parent du snapshot absent", "Création du
// snapshot : {}", "Snapshot SQLite : {}", the integrity check's text, or an I/O error's text; a
// failed copy is left where it is for the caller to judge.
std::expected<SnapshotFile, std::string> snapshot_database(sqlite3& source, const std::filesystem::path& target);

// Opens a database file that lies in a folder of the user's (a backup) for reading only, while the
// file is held open and its folder pinned, hardened as untrusted input. Fails with the I/O error's
// text of the safe open, or the read-only open's text.
std::expected<PinnedDatabase, std::string> open_pinned_database_readonly(const std::filesystem::path& file);

}  // namespace zv::db
