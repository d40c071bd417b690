#pragma once

#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "db/connection.hpp"
#include "db/scratch.hpp"

#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::db {

// A verified database copy kept pinned: the new file and the held chain of its folder. Releasing
// it closes the file, then the folder handles.
using SnapshotFile = core::PinnedFile;

// A read-only connection to a database file that is held open meanwhile, with its folder pinned.
// SQLite reads a private verified copy of it in the scratch folder, so that neither the length of
// the file's path nor a change to the file can reach what SQLite reads. Releasing it closes the
// connection, removes the copy, then closes the file and folder handles.
struct PinnedDatabase {
    core::PinnedFile pin;
    ScratchFile copy;
    // Last, so released first: SQLite's files beside the copy go with it once the connection is closed.
    Connection connection;
};

// Copies the connection's main database with SQLite's online backup into a new file of the scratch
// folder, checks the copy's integrity read-only and flushes it to disk. Fails with "Création du
// snapshot : {}", "Snapshot SQLite : {}", the integrity check's text, or an I/O error's text; a
// failed copy is removed with its scratch file.
std::expected<ScratchFile, std::string> snapshot_to_scratch(sqlite3& source, const ScratchFolder& scratch);

// Brings a snapshot of the scratch folder into a held folder as a new file, by the verified copy
// (never replacing a file, both sides hashed and compared, the name flushed); gives the new file,
// open. A taken name fails with "Création du snapshot : {}", other failures with the I/O error's
// text.
std::expected<platform::Handle, std::string> bring_snapshot_into(const ScratchFile& snapshot,
                                                                 const core::DirectoryChain& folder,
                                                                 std::string_view name);

// snapshot_to_scratch, then bring_snapshot_into the pinned parent of `target`, a new file (never
// replacing one, never through a link). Fails with "Parent du snapshot absent", "Création du
// snapshot : {}", "Snapshot SQLite : {}", the integrity check's text, or an I/O error's text;
// nothing is left at the target when it fails.
std::expected<SnapshotFile, std::string> snapshot_database(sqlite3& source, const std::filesystem::path& target,
                                                           const ScratchFolder& scratch);

// Opens a database file that lies in a folder of the user's (a backup) for reading only, while the
// file is held open and its folder pinned: a verified copy of it is made in the scratch folder (with
// an expected checksum, a file that reads otherwise is refused with its message), brought to the
// catalogue's storage settings (bring_to_catalogue_storage) and opened, hardened as untrusted
// input. Fails with the I/O error's text of the safe open or the copy, the texts of
// bring_to_catalogue_storage, or the read-only open's text.
std::expected<PinnedDatabase, std::string> open_pinned_database_readonly(
    const std::filesystem::path& file, const ScratchFolder& scratch,
    const std::optional<core::ExpectedChecksum>& expected = std::nullopt);

}  // namespace zv::db
