#pragma once

// The secure card backup: every file of a memory card copied to one or two destination folders,
// each copy verified by SHA-256 against the checksum the source had before anything was copied.
// The card is only read; nothing that already exists at a destination is ever written; each
// destination is judged (room, file system, physical support) before the first copy; a problem
// with one file or one destination is recorded in the summary and the backup goes on.

#include "core/folder_walk.hpp"
#include "core/storage_check.hpp"
#include "json/field.hpp"
#include "platform/native_fs.hpp"
#include "records/progress.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

// What became of one file at one destination. Only verified and already present count as safe.
inline constexpr std::string_view kBackupVerified = "verified";
inline constexpr std::string_view kBackupChecksumMismatch = "checksum_mismatch";
inline constexpr std::string_view kBackupAlreadyPresent = "already_present";
inline constexpr std::string_view kBackupExistsDiffers = "exists_differs";
inline constexpr std::string_view kBackupCopyFailed = "copy_failed";

inline constexpr std::string_view kBackupDestinationCount = "Choisissez une ou deux destinations non vides";
inline constexpr std::string_view kBackupDestinationsOverlap = "BACKUP_DESTINATIONS_OVERLAP";
inline constexpr std::string_view kBackupDestEqualsSource = "BACKUP_DEST_EQUALS_SOURCE";
inline constexpr std::string_view kSourceChangedDuringBackup = "Source modifiée pendant la sauvegarde";
inline constexpr std::string_view kSourceUnreadable = "Source illisible, copie refusée";
// A target that is the card's file itself, reached by another name: it is no copy at all.
inline constexpr std::string_view kTargetIsSource = "La cible est le fichier source lui-même, copie refusée : ";
inline constexpr std::string_view kSourceSizeChanged =
    "Taille source modifiée depuis le précontrôle ; fichier conservé et copie refusée";

struct BackupFileDest {
    std::uint64_t dest_index = 0;  // position of the destination in the backup's list
    std::string status;
    std::optional<std::string> error;  // none for verified, already present and exists differs

    friend bool operator==(const BackupFileDest&, const BackupFileDest&) = default;

    static constexpr std::string_view json_name = "BackupFileDest";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&BackupFileDest::dest_index>("destIndex"),
                        json::field<&BackupFileDest::status>("status"), json::field<&BackupFileDest::error>("error"));
};

struct BackupFile {
    std::string rel_path;                        // relative to the source, native separators, bad sequences as U+FFFD
    std::uint64_t size_bytes = 0;                // read just before the copy; 0 when unreadable
    std::optional<std::string> source_checksum;  // taken once, before any destination is served
    std::vector<BackupFileDest> dests;           // one per destination, in destination order

    friend bool operator==(const BackupFile&, const BackupFile&) = default;

    static constexpr std::string_view json_name = "BackupFile";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&BackupFile::rel_path>("relPath"), json::field<&BackupFile::size_bytes>("sizeBytes"),
        json::field<&BackupFile::source_checksum>("sourceChecksum"), json::field<&BackupFile::dests>("dests"));
};

// The outcome of one backup. safe + failed = totalFiles × number of destinations.
struct BackupSummary {
    std::string source;
    std::vector<std::string> destinations;
    std::uint64_t total_files = 0;
    bool inventory_complete = true;
    std::vector<IssueRecord> issues;  // of the source inventory: links, unreadable folders
    std::uint64_t safe = 0;
    std::uint64_t failed = 0;
    std::vector<BackupFile> files;
    std::vector<StorageCheck> storage_checks;  // one per destination, in destination order

    friend bool operator==(const BackupSummary&, const BackupSummary&) = default;

    static constexpr std::string_view json_name = "BackupSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&BackupSummary::source>("source"), json::field<&BackupSummary::destinations>("destinations"),
        json::field<&BackupSummary::total_files>("totalFiles"),
        json::field<&BackupSummary::inventory_complete>("inventoryComplete"),
        json::field<&BackupSummary::issues>("issues"), json::field<&BackupSummary::safe>("safe"),
        json::field<&BackupSummary::failed>("failed"), json::field<&BackupSummary::files>("files"),
        json::field<&BackupSummary::storage_checks>("storageChecks"));
};

// Receives the progress of a backup: {i, n, relPath} before file i, {n, n, ""} after the last. It
// runs on the backup's thread; whatever it throws is ignored.
using BackupProgress = records::ProgressListener;

// How the backup flushes a destination folder so that the entries made in it survive a crash:
// platform::flush_handle, unless a test installed its own to watch the flushes or make one fail.
// It receives the held folder and its path.
using FolderFlush =
    std::function<platform::IoResult<void>(const platform::Handle& folder, const std::filesystem::path& path)>;

// Installs a folder flush for the backups started during the life of the object, then puts the
// previous one back.
class ScopedFolderFlush {
public:
    explicit ScopedFolderFlush(FolderFlush flush);
    ~ScopedFolderFlush();
    ScopedFolderFlush(const ScopedFolderFlush&) = delete;
    ScopedFolderFlush& operator=(const ScopedFolderFlush&) = delete;

private:
    FolderFlush previous_;
};

// Refuses a destination that equals the source or lies inside it or around it
// ("BACKUP_DEST_EQUALS_SOURCE"), and either path when the path guard refuses it (its text).
std::expected<void, std::string> check_backup_destination(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination);

// The whole backup. Fails only before the first copy: a wrong number of destinations or an empty
// one, two overlapping destinations ("BACKUP_DESTINATIONS_OVERLAP"), a destination refused by
// check_backup_destination, a source that cannot be listed ("Lecture de la source : {}") or pinned.
// Missing destination folders are created.
std::expected<BackupSummary, std::string> run_backup_copy(const std::filesystem::path& source,
                                                          std::span<const std::filesystem::path> destinations,
                                                          const BackupProgress& progress = {});

// The size of each file, read from the file opened by the safe open, or why it cannot be read.
using PrecheckEntry = std::expected<std::uint64_t, std::string>;
std::vector<PrecheckEntry> precheck_source_files(const std::filesystem::path& source,
                                                 std::span<const std::filesystem::path> relative_paths);

// One file to one destination: refused without a source checksum, compared when the target exists
// (already present or exists differs; the target is never written), otherwise copied and
// verified, its folder (and the folders created for it) flushed before it is called verified.
// Gives the status and the error text.
struct PairOutcome {
    std::string_view status;
    std::optional<std::string> error;
};
PairOutcome copy_to_destination(const std::filesystem::path& source_file,
                                const std::optional<std::string>& source_checksum,
                                const std::filesystem::path& destination_root,
                                const std::filesystem::path& relative_path);

}  // namespace zv::core
