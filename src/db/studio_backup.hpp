#pragma once

// The studio backup: one folder holding a snapshot of the whole catalogue ("studio.db"), a copy of
// every move journal that its operations name ("journal-{n}.jsonl") and "manifest.json", which binds
// them together by SHA-256. The export writes such a folder, the verification checks one before it
// is shown or loaded, and the restore loads one into the live catalogue through a safety folder that
// keeps the previous state. A backup's database comes from a folder of the user's and is treated as
// untrusted input: it is brought to the catalogue's storage settings, so that loading it changes
// nothing of how the catalogue is kept, opened hardened and refused when its schema holds anything
// the catalogue's own schema does not.

#include "core/path_guard.hpp"
#include "db/scratch.hpp"
#include "db/snapshot.hpp"
#include "platform/native_fs.hpp"
#include "records/backup_manifest.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::db {

inline constexpr std::string_view kBackupDatabaseName = "studio.db";
inline constexpr std::string_view kBackupManifestName = "manifest.json";
inline constexpr std::string_view kBackupFolderPrefix = "studio-backup";
inline constexpr std::string_view kSafetyFolderPrefix = "before-restore";
inline constexpr std::uint64_t kManifestMaxBytes = 16ULL * 1024 * 1024;

inline constexpr std::string_view kOperationsActive =
    "Attendez la fin des opérations avant de sauvegarder ou restaurer";
inline constexpr std::string_view kBackupChangedSincePreview = "La sauvegarde a changé depuis la prévisualisation";

// At least 8 bytes, begins with "journal-", one path component, none of '/', ':' and '\'.
bool is_journal_copy_name(std::string_view name) noexcept;

// Reads and checks "manifest.json" of a folder: at most 16 MiB, a valid manifest, format 1 and
// schema version 4.
std::expected<records::Manifest, std::string> read_backup_manifest(const std::filesystem::path& folder);

// A fresh folder "{prefix}-{uuid}" created inside an existing parent, and its pinned chain, which
// the caller holds for as long as it works in the folder. The folder is never removed here.
struct NewBackupFolder {
    std::filesystem::path path;
    core::DirectoryChain chain;
};
std::expected<NewBackupFolder, std::string> create_backup_folder(const std::filesystem::path& parent,
                                                                 std::string_view prefix);

// The checksum that the manifest of a backup-layout folder records for one of its journal copies.
std::expected<std::string, std::string> resolve_archived_journal(const std::filesystem::path& journal_copy);

// A verified backup folder, held as it was verified: the folder pinned, the manifest and every
// journal copy held open, and a read-only connection to a private copy of its database, checked
// against the manifest's hash, with the folder's file held open.
struct VerifiedBackup {
    records::RestorePreview preview;
    records::Manifest manifest;
    core::DirectoryChain folder;
    platform::Handle manifest_file;
    std::vector<platform::Handle> journal_files;
    PinnedDatabase database;
};

std::expected<VerifiedBackup, std::string> verify_backup_folder(const std::filesystem::path& folder,
                                                                const ScratchFolder& scratch);

// The summary of a verified folder; nothing stays open.
std::expected<records::RestorePreview, std::string> preview_studio_restore(const std::filesystem::path& folder,
                                                                           const ScratchFolder& scratch);

// Refuses while an operation of the catalogue is queued or running.
std::expected<void, std::string> ensure_no_active_operations(sqlite3& db);

// Writes a complete backup into a new folder inside `parent_directory` and verifies it as a restore
// would; SQLite's files go through the scratch folder beside the live catalogue. A failed export
// takes back what it made (its files, then its folder) and gives the failing step's text; only when
// that removal fails does the folder stay. The caller holds the catalogue lock throughout.
std::expected<records::RestorePreview, std::string> export_studio_backup(sqlite3& live,
                                                                         const std::filesystem::path& parent_directory);

// Lets a test act while the prepared catalogue is copied into the live one: after each step of
// the copy (with the pages still to copy), and in place of the final integrity check.
struct RestoreHooks {
    std::function<void(int remaining_pages)> after_live_step;
    std::function<std::expected<void, std::string>(sqlite3& live)> check_live;
};

// Copies the prepared catalogue into the live connection with SQLite's online backup, in steps of
// 128 pages 5 ms apart, then checks the live catalogue's integrity. The copy is one write
// transaction on the live file: a process killed meanwhile leaves the previous content, which
// SQLite restores from its journal when the file is next opened.
std::expected<void, std::string> copy_into_live_database(sqlite3& prepared, sqlite3& live,
                                                         const RestoreHooks& hooks = {});

// Replaces the live catalogue with a previewed backup whose fingerprint must still be
// `expected_sha256`. The backup's catalogue is prepared in the scratch folder beside the live
// catalogue and kept in the safety folder as "prepared.db". Gives the safety folder's path as
// display text. The caller holds the catalogue lock throughout.
std::expected<std::string, std::string> restore_studio_backup(sqlite3& live, const std::filesystem::path& directory,
                                                              std::string_view expected_sha256,
                                                              const RestoreHooks& hooks = {});

}  // namespace zv::db
