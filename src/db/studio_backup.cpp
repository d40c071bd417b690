/*
 * Exports the live catalogue into a new backup folder, verifies a backup folder, and restores one
 * into the live catalogue. An export writes a snapshot of the database, a copy of each operation
 * journal the catalogue names, and then a manifest carrying their checksums; it then verifies the
 * new folder the way a restore would, and removes what it made if any step fails. A restore copies
 * a previewed folder into a safety folder, verifies that copy again, snapshots the current
 * catalogue there as previous.db, and prepares the backup's catalogue. It then loads that
 * catalogue into the live connection through SQLite's online backup, copying previous.db back if
 * loading fails. Both export and restore refuse while any operation is running or queued.
 */
#include "db/studio_backup.hpp"

#include "core/checksum.hpp"
#include "core/folder_tree.hpp"
#include "core/safe_copy.hpp"
#include "core/safe_write.hpp"
#include "db/connection.hpp"
#include "db/guarded.hpp"
#include "db/integrity.hpp"
#include "db/migrations.hpp"
#include "db/operations.hpp"
#include "db/statement.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace zv::db {
namespace {

// A manifest is accepted only when its format and schema version equal these exactly, and every
// export writes both of them.
constexpr std::uint32_t kManifestFormat = 1;
constexpr std::int64_t kBackupSchemaVersion = 4;
// Used by run_online_backup: each sqlite3_backup_step call copies at most 128 pages, and the loop
// sleeps 5 ms after every step that leaves work, including one that found either side busy or
// locked.
constexpr int kLivePagesPerStep = 128;
constexpr auto kLiveStepPause = std::chrono::milliseconds(5);

// Given with the manifest's checksum to the pinned opening of the backup database, which fails
// with this text when the copied bytes hash differently.
constexpr std::string_view kDatabaseChecksumMismatch = "Empreinte de la base incorrecte";
// count(*) always yields one row, so query_count never fails here for lack of one; a result above
// 0 stops both export and restore.
constexpr std::string_view kActiveOperationsQuery =
    "SELECT count(*) FROM operations WHERE status IN ('running','queued')";
// ?2 is a journal path as the backup's catalogue recorded it, and ?1 is the path of its copy in
// the incoming folder.
constexpr std::string_view kRewriteLogPath = "UPDATE operations SET log_path=?1 WHERE log_path=?2";
// The sql column is NULL for the indexes SQLite makes itself, which is why SchemaObject keeps it
// optional.
constexpr std::string_view kSchemaObjectsQuery = "SELECT type,name,tbl_name,sql FROM sqlite_schema";

// Used for messages, for the preview's folder, and for the journal paths written into a restored
// catalogue.
std::string display(const std::filesystem::path& path) { return text::lossy_utf8(path.native()); }

// The first column of the first row; a statement that yields no row fails with "Query returned no
// rows".
std::expected<std::int64_t, DbError> query_count(sqlite3& db, std::string_view sql) {
    auto statement = ZV_TRY(Statement::prepare(db, sql));
    return query_single_row(statement, [](const Row& row) { return row.integer(0); });
}

// Every log path listed by the operations module, in order; any failing step or reading fails the
// whole list.
std::expected<std::vector<std::string>, DbError> operation_log_paths(sqlite3& db) {
    auto statement = ZV_TRY(list_operation_log_paths(db));
    return collect_rows(statement, first_column_text);
}

// ---- manifest ---------------------------------------------------------------------------------

std::expected<records::Manifest, std::string> read_manifest_from(const platform::Handle& file) {
    // The size reported by the attributes only refuses an oversized file early and sizes the
    // reservation; the limit is enforced again on the bytes actually streamed, so a file that
    // grows while being read still stops at kManifestMaxBytes.
    const auto attributes = ZV_TRY(platform::handle_attributes(file));
    if (attributes.size > kManifestMaxBytes) return std::unexpected(std::string("Manifeste trop volumineux"));
    std::string bytes;
    bytes.reserve(attributes.size);
    const auto append_block = [&](std::span<const std::byte> block) -> platform::IoResult<void> {
        if (bytes.size() + block.size() > kManifestMaxBytes) {
            return std::unexpected(
                platform::IoError::own(platform::IoErrorKind::invalid_data, "Manifeste trop volumineux"));
        }
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
        return {};
    };
    ZV_TRY(core::stream_file(file, append_block));
    auto manifest = records::read_manifest(bytes);
    if (!manifest) return std::unexpected("Manifeste invalide : " + manifest.error());
    // Both checks must pass: for example, a manifest with format 1 and schema version 3 is
    // refused.
    if (manifest->format != kManifestFormat || manifest->schema_version != kBackupSchemaVersion) {
        return std::unexpected(std::string("Version de sauvegarde non prise en charge"));
    }
    return std::move(*manifest);
}

// ---- untrusted schema -------------------------------------------------------------------------

struct SchemaObject {
    // The defaulted <=> compares type, name, table and SQL text in that order, so two objects
    // match only when all four are equal, a NULL and a present SQL text included.
    std::string type;
    std::string name;
    std::string table;
    std::optional<std::string> sql;
    auto operator<=>(const SchemaObject&) const = default;
};

// A set makes the comparison independent of the order in which sqlite_schema lists its rows.
std::expected<std::set<SchemaObject>, DbError> schema_objects(sqlite3& db) {
    auto statement = ZV_TRY(Statement::prepare(db, kSchemaObjectsQuery));
    const auto read_schema_object = [](const Row& row) {
        RowReader reader(row);
        // If one of the texts fails to read, the readings after it give empty values and finish()
        // returns the first error instead of the object.
        SchemaObject object{reader.text(0), reader.text(1), reader.text(2), reader.optional_text(3)};
        return reader.finish(std::move(object));
    };
    const std::vector<SchemaObject> rows = ZV_TRY(collect_rows(statement, read_schema_object));
    return std::set<SchemaObject>(rows.begin(), rows.end());
}

// The objects of a catalogue that our own migrations made: the only ones a backup may hold.
std::expected<std::set<SchemaObject>, std::string> catalogue_schema_objects() {
    // A fresh in-memory database migrated with default options, so the reference is exactly what
    // the migrations create.
    const Connection memory = ZV_TRY(open_memory_database());
    ZV_TRY(migrate_catalogue(*memory, {}));
    return ZV_TRY(schema_objects(*memory));
}

// Refuses a trigger, a view, or any table or index that differs from the catalogue's own schema,
// so that nothing but plain data of the known tables reaches the live catalogue.
std::expected<void, std::string> refuse_foreign_schema(sqlite3& backup) {
    // Computed once, on the first call; a failure is kept too and returned by every later call.
    static const auto kReference = catalogue_schema_objects();
    if (!kReference) return std::unexpected(kReference.error());
    const std::set<SchemaObject> found = ZV_TRY(schema_objects(backup));
    // First pass: any object of the backup that is not in the reference, including a table whose
    // SQL text differs by one character, is refused by type and name.
    for (const SchemaObject& object : found) {
        if (!kReference->contains(object)) {
            return std::unexpected("Schéma de la sauvegarde non reconnu : " + object.type + " " + object.name);
        }
    }
    // Second pass: a reference object the backup lacks is refused as well, so the two sets must be
    // equal.
    for (const SchemaObject& object : *kReference) {
        if (!found.contains(object)) {
            return std::unexpected("Schéma de la sauvegarde non reconnu : " + object.type + " " + object.name +
                                   " absent");
        }
    }
    return {};
}

// ---- verification -----------------------------------------------------------------------------

std::expected<std::string, std::string> handle_checksum(const platform::Handle& file) {
    return ZV_TRY(core::sha256_handle(file));
}

// Journal handles stay open and are returned, so the files whose checksums were checked are the
// ones that remain held.
std::expected<std::vector<platform::Handle>, std::string> open_journal_copies(const core::DirectoryChain& folder,
                                                                              const records::Manifest& manifest) {
    std::vector<platform::Handle> files;
    for (const records::JournalCopy& copy : manifest.journals) {
        // The name is checked before anything is opened, so a manifest entry cannot reach outside
        // the backup folder through a separator.
        if (!is_journal_copy_name(copy.file_name)) return std::unexpected(std::string("Chemin de journal invalide"));
        platform::Handle file = ZV_TRY(core::open_regular_file_in(folder, copy.file_name));
        const std::string checksum = ZV_TRY(handle_checksum(file));
        if (checksum != copy.sha256) return std::unexpected("Journal endommagé : " + copy.file_name);
        files.push_back(std::move(file));
    }
    return files;
}

std::expected<void, std::string> check_journal_list(sqlite3& db, const records::Manifest& manifest) {
    const std::vector<std::string> named = ZV_TRY(operation_log_paths(db));
    const std::unordered_set<std::string> in_database(named.begin(), named.end());
    std::unordered_set<std::string> originals;
    std::unordered_set<std::string> folded_names;
    for (const records::JournalCopy& copy : manifest.journals) {
        // The same original path twice, or two file names that differ only in letter case (such as
        // journal-0.jsonl and JOURNAL-0.jsonl), are refused, since on a case-insensitive file
        // system those names refer to one file.
        if (!originals.insert(copy.original_path).second ||
            !folded_names.insert(core::lower_case(copy.file_name)).second) {
            return std::unexpected(std::string("Journaux du manifeste dupliqués ou ambigus"));
        }
    }
    // Given no duplicates in originals, equal sizes plus inclusion means equal sets: for example,
    // {a,b} in the database against {a,c} in the manifest fails because b is missing.
    const bool same =
        in_database.size() == originals.size() &&
        std::ranges::all_of(in_database, [&](const std::string& path) { return originals.contains(path); });
    if (!same) return std::unexpected(std::string("La liste des journaux du manifeste ne correspond pas à la base"));
    return {};
}

// Integrity comes first, then the catalogue's own schema check, then the exact schema comparison
// and the journal list; the stored user_version must finally equal the manifest's version.
std::expected<void, std::string> check_backup_database(sqlite3& db, const records::Manifest& manifest) {
    ZV_TRY(check_database_integrity(db));
    ZV_TRY(verify_catalogue_schema(db));
    ZV_TRY(refuse_foreign_schema(db));
    ZV_TRY(check_journal_list(db, manifest));
    const std::int64_t version = ZV_TRY(read_user_version(db));
    if (version != manifest.schema_version) {
        return std::unexpected(std::string("Version du manifeste différente de la base"));
    }
    return {};
}

std::expected<records::RestorePreview, std::string> summarise(const std::filesystem::path& folder, sqlite3& db,
                                                              const records::Manifest& manifest,
                                                              const platform::Handle& manifest_file) {
    records::RestorePreview preview;
    preview.directory = display(folder);
    preview.created_at = manifest.created_at;
    preview.schema_version = manifest.schema_version;
    const std::int64_t projects = ZV_TRY(query_count(db, "SELECT count(*) FROM projects"));
    const std::int64_t drafts = ZV_TRY(query_count(db, "SELECT count(*) FROM workspace_drafts"));
    preview.projects = projects;
    preview.drafts = drafts;
    const std::string manifest_checksum = ZV_TRY(handle_checksum(manifest_file));
    // The preview token hashes "<database checksum>:<manifest file checksum>", so it changes
    // whenever either the manifest bytes or the database it names change; restore_backup compares
    // this token with the one the caller saw.
    preview.sha256 = core::to_hex(core::sha256_bytes(manifest.sha256 + ":" + manifest_checksum));
    preview.journals = manifest.journals.size();
    return preview;
}

std::expected<VerifiedBackup, std::string> verify_folder(const std::filesystem::path& folder,
                                                         const ScratchFolder& scratch) {
    core::DirectoryChain chain = ZV_TRY(core::open_directory_chain(folder));
    platform::Handle manifest_file = ZV_TRY(core::open_regular_file_in(chain, kBackupManifestName));
    records::Manifest manifest = ZV_TRY(read_manifest_from(manifest_file));

    // The database is hashed as it is copied for SQLite: what SQLite reads is what the manifest names.
    const core::ExpectedChecksum database_checksum{manifest.sha256, kDatabaseChecksumMismatch};
    // The database is opened from its copy in the scratch folder, and that copy's checksum must
    // equal the manifest's before SQLite reads it.
    PinnedDatabase database =
        ZV_TRY(open_pinned_database_readonly(chain.path() / kBackupDatabaseName, scratch, database_checksum));
    std::vector<platform::Handle> journals = ZV_TRY(open_journal_copies(chain, manifest));

    ZV_TRY(check_backup_database(*database.connection, manifest));
    records::RestorePreview preview = ZV_TRY(summarise(folder, *database.connection, manifest, manifest_file));
    return VerifiedBackup{std::move(preview),       std::move(manifest), std::move(chain),
                          std::move(manifest_file), std::move(journals), std::move(database)};
}

// ---- export -----------------------------------------------------------------------------------

struct UnavailableJournal {
    // The journal whose copy failed and the I/O error's text, kept for abandon_export's message.
    std::string original_path;
    std::string error;
};

// The new backup folder and what the export made in it so far, so that a failed export can take
// back exactly that.
struct ExportInProgress {
    // Names and file identities of everything created, in creation order, handed to
    // remove_made_folder so that only those files are removed.
    NewBackupFolder folder;
    std::vector<core::MadeFile> made;
    std::optional<UnavailableJournal> unavailable_journal;
};

void record_made(ExportInProgress& progress, std::string_view name, platform::FileIdentity identity) {
    progress.made.push_back(core::MadeFile{std::string(name), identity});
}

// The snapshot, written in the scratch folder and brought into the backup folder; gives its checksum.
std::expected<std::string, std::string> write_backup_database(sqlite3& live, ExportInProgress& progress) {
    // The identity is recorded as soon as the file is in the backup folder, so a later failure
    // also removes it; the checksum is taken from the file in the backup folder, not from the
    // scratch snapshot.
    const ScratchFile snapshot = ZV_TRY(snapshot_to_scratch(live, ScratchFolder::beside(live)));
    const platform::Handle file = ZV_TRY(bring_snapshot_into(snapshot, progress.folder.chain, kBackupDatabaseName));
    const auto attributes = ZV_TRY(platform::handle_attributes(file));
    record_made(progress, kBackupDatabaseName, attributes.identity);
    return ZV_TRY(core::sha256_handle(file));
}

std::expected<records::JournalCopy, platform::IoError> copy_journal(const std::string& original, std::string name,
                                                                    ExportInProgress& progress) {
    // The source is opened and pinned, and the copy reads from that open handle; the checksum
    // recorded is the one the copy produced.
    const core::PinnedFile source = ZV_TRY(core::open_regular_file(original, platform::OpenMode::read_existing_file));
    const std::string source_name = platform::path_bytes(source.path().filename());
    core::DurableCopy copied = ZV_TRY(core::copy_open_file_into_folder(
        {source.file(), source.chain().folder(), source_name}, progress.folder.chain, name));
    const auto attributes = ZV_TRY(platform::handle_attributes(copied.copy));
    record_made(progress, name, attributes.identity);
    return records::JournalCopy{original, std::move(name), std::move(copied.checksum)};
}

std::expected<std::vector<records::JournalCopy>, std::string> copy_journals(sqlite3& live, ExportInProgress& progress) {
    const std::vector<std::string> paths = ZV_TRY(operation_log_paths(live));
    std::vector<records::JournalCopy> copies;
    for (const std::string& original : paths) {
        // Copies are named by position, journal-0.jsonl, journal-1.jsonl and so on, and each name
        // passes is_journal_copy_name; the first failing copy ends the export, keeping its
        // original path and I/O error.
        auto copied = copy_journal(original, "journal-" + std::to_string(copies.size()) + ".jsonl", progress);
        if (!copied) {
            progress.unavailable_journal = UnavailableJournal{original, platform::error_text(copied.error())};
            return text::fail("Journal indispensable indisponible (" + original + ")");
        }
        copies.push_back(std::move(*copied));
    }
    return copies;
}

// Order: database, then journals, then the manifest last, which is written only once every
// checksum it lists is known.
std::expected<records::RestorePreview, std::string> write_backup(sqlite3& live, ExportInProgress& progress) {
    std::string database_checksum = ZV_TRY(write_backup_database(live, progress));
    std::vector<records::JournalCopy> journals = ZV_TRY(copy_journals(live, progress));

    records::Manifest manifest;
    manifest.format = kManifestFormat;
    manifest.created_at = runtime::now_rfc3339();
    manifest.schema_version = kBackupSchemaVersion;
    manifest.sha256 = std::move(database_checksum);
    manifest.journals = std::move(journals);
    const std::string bytes = records::serialize_manifest(manifest);
    const auto manifest_identity =
        ZV_TRY(core::write_file_verified_in(progress.folder.chain, kBackupManifestName, bytes));
    record_made(progress, kBackupManifestName, manifest_identity);
    // The finished folder goes through the same verification a restore uses; if that fails, the
    // export fails and its files are removed.
    return preview_studio_restore(progress.folder.path, ScratchFolder::beside(live));
}

// Takes back what the failed export made and gives the failure's text. A missing journal's text
// tells what became of the incomplete backup: removed, or kept (named) when it could not be.
std::string abandon_export(ExportInProgress& progress, std::string failure) {
    // Removal is attempted on every failure; its outcome only matters to the missing-journal
    // message, which ends with "supprimée" or with "conservée dans" and the folder.
    const bool removed = core::remove_made_folder(progress.folder.chain, progress.made).has_value();
    if (!progress.unavailable_journal) return failure;
    const UnavailableJournal& journal = *progress.unavailable_journal;
    std::string text = "Journal indispensable indisponible (" + journal.original_path + ") : " + journal.error +
                       ". Sauvegarde incomplète ";
    return removed ? text + "supprimée" : text + "conservée dans " + display(progress.folder.path);
}

std::expected<records::RestorePreview, std::string> export_backup(sqlite3& live, const std::filesystem::path& parent) {
    // Checked before the folder is created, so a refusal leaves nothing behind.
    ZV_TRY(ensure_no_active_operations(live));
    ExportInProgress progress{ZV_TRY(create_backup_folder(parent, kBackupFolderPrefix)), {}, std::nullopt};
    auto preview = write_backup(live, progress);
    // Any failure of write_backup, verification included, removes what the export made.
    if (!preview) return text::fail(abandon_export(progress, std::move(preview.error())));
    return preview;
}

// ---- restore ----------------------------------------------------------------------------------

struct FinishOnlineBackup {
    // Finishes a backup object that is still owned when it is dropped, which is the case on every
    // early failure.
    void operator()(sqlite3_backup* backup) const noexcept { sqlite3_backup_finish(backup); }
};
using OnlineBackup = std::unique_ptr<sqlite3_backup, FinishOnlineBackup>;

// Runs an online backup to its end in steps of 128 pages, waiting 5 ms between steps and while
// either side is busy. The backup object is finished by its owner in every case.
std::expected<void, std::string> run_online_backup(OnlineBackup& backup, sqlite3& target,
                                                   const std::function<void(int)>& after_step) {
    for (;;) {
        // SQLITE_OK means pages remain; busy and locked codes, extended ones included through the
        // mask, are retried after the pause, and any other code fails.
        const int result = sqlite3_backup_step(backup.get(), kLivePagesPerStep);
        if (result == SQLITE_DONE) break;
        const int primary = result & 0xFF;
        if (result != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
            return text::fail(DbError::from_connection(&target, result));
        }
        // Receives the pages still to copy after each step.
        if (after_step) after_step(sqlite3_backup_remaining(backup.get()));
        std::this_thread::sleep_for(kLiveStepPause);
    }
    // Released first, so finish runs exactly once and its own result code is checked.
    const int finished = sqlite3_backup_finish(backup.release());
    if (finished != SQLITE_OK) return text::fail(DbError::from_connection(&target, finished));
    return {};
}

std::expected<void, std::string> copy_into_live(sqlite3& prepared, sqlite3& live, const RestoreHooks& hooks) {
    // sqlite3_backup_init returns null on failure and records the error on the destination
    // connection, which is why the live connection's error code is read.
    OnlineBackup backup(sqlite3_backup_init(&live, "main", &prepared, "main"));
    if (!backup) return text::fail(DbError::from_connection(&live, sqlite3_errcode(&live)));
    ZV_TRY(run_online_backup(backup, live, hooks.after_live_step));
    // A check_live hook replaces the integrity check when it is set.
    return hooks.check_live ? hooks.check_live(live) : check_database_integrity(live);
}

// The previous catalogue copied back after a failed overwrite.
std::string roll_back(sqlite3& live, const std::filesystem::path& safety, const ScratchFolder& scratch,
                      const std::string& failure) {
    // Reads previous.db, the snapshot restore_backup took before touching the live catalogue.
    auto previous = open_pinned_database_readonly(safety / "previous.db", scratch);
    if (!previous) return previous.error();
    OnlineBackup backup(sqlite3_backup_init(&live, "main", &*previous->connection, "main"));
    if (!backup) {
        return failure + ". Récupération manuelle requise : " + display(safety) + " (" +
               error_text(DbError::from_connection(&live, sqlite3_errcode(&live))) + ")";
    }
    // No progress hook while rolling back.
    if (auto restored = run_online_backup(backup, live, {}); !restored) {
        return "Récupération manuelle requise : " + display(safety) + " (" + restored.error() + ")";
    }
    // Even after a successful rollback the restore counts as failed, and the message carries the
    // original failure.
    return "Restauration annulée, état précédent rétabli : " + failure;
}

std::expected<std::filesystem::path, std::string> live_database_folder(sqlite3& live) {
    const char* file = sqlite3_db_filename(&live, "main");
    // SQLite gives an empty name for an in-memory or temporary database, which has no folder for a
    // safety copy.
    if (file == nullptr || *file == '\0' || !text::is_valid_utf8(file)) {
        return std::unexpected(std::string("Chemin de base indisponible"));
    }
    const std::filesystem::path path(file);
    if (!path.has_parent_path()) return std::unexpected(std::string("Dossier de base indisponible"));
    return path.parent_path();
}

std::expected<void, std::string> copy_backup_files(const std::filesystem::path& from, const std::filesystem::path& to) {
    const records::Manifest manifest = ZV_TRY(read_backup_manifest(from));
    // The database, the manifest, and each journal the source manifest lists, and nothing else in
    // the folder.
    std::vector<std::string> names{std::string(kBackupDatabaseName), std::string(kBackupManifestName)};
    for (const records::JournalCopy& copy : manifest.journals) names.push_back(copy.file_name);
    const core::OutputRoot target = ZV_TRY(core::OutputRoot::pin(to, false));
    for (const std::string& name : names) {
        ZV_TRY(core::copy_file_verified(from / name, target, to / name));
    }
    return {};
}

// The backup's catalogue made ready to load: journal paths pointing at the copies kept in the
// safety folder, and operations that were under way when it was taken marked interrupted.
std::expected<void, std::string> prepare_restored_catalogue(const std::filesystem::path& prepared_file,
                                                            const std::filesystem::path& incoming,
                                                            const records::Manifest& manifest) {
    const Connection prepared = ZV_TRY(open_database_readwrite(prepared_file));
    ZV_TRY(harden_untrusted_connection(*prepared));
    // Foreign keys are enabled on this connection for the rewrites below.
    ZV_TRY(execute_batch(*prepared, "PRAGMA foreign_keys=1"));
    for (const records::JournalCopy& copy : manifest.journals) {
        // For example, a recorded original path becomes the display path of
        // incoming/journal-0.jsonl inside the safety folder.
        ZV_TRY(execute_statement(*prepared, kRewriteLogPath, display(incoming / copy.file_name), copy.original_path));
    }
    ZV_TRY(interrupt_restored_operations(*prepared));
    // Checked again after the rewrites, before anything is loaded into the live catalogue.
    return check_database_integrity(*prepared);
}

std::expected<std::string, std::string> restore_backup(sqlite3& live, const std::filesystem::path& directory,
                                                       std::string_view expected_sha256, const RestoreHooks& hooks) {
    ZV_TRY(ensure_no_active_operations(live));
    const ScratchFolder scratch = ScratchFolder::beside(live);
    // The folder is verified again, and its token must equal the one the caller accepted; any
    // change since the preview is refused.
    const records::RestorePreview preview = ZV_TRY(preview_studio_restore(directory, scratch));
    if (preview.sha256 != expected_sha256) return std::unexpected(std::string(kBackupChangedSincePreview));
    const std::filesystem::path parent = ZV_TRY(live_database_folder(live));

    // The safety folder is made beside the live database file.
    const NewBackupFolder safety = ZV_TRY(create_backup_folder(parent, kSafetyFolderPrefix));
    const std::filesystem::path incoming = safety.path / "incoming";
    const core::DirectoryChain incoming_chain = ZV_TRY(core::create_pinned_directory(incoming));
    ZV_TRY(copy_backup_files(directory, incoming));
    // The copy in incoming is verified on its own and must give the same token, so what gets
    // loaded is what was previewed.
    const VerifiedBackup verified = ZV_TRY(verify_backup_folder(incoming, scratch));
    if (verified.preview.sha256 != expected_sha256) {
        return std::unexpected(std::string("Copie de restauration incohérente"));
    }
    // Taken before anything touches the live catalogue; roll_back reads it.
    ZV_TRY(snapshot_database(live, safety.path / "previous.db", scratch));
    // Prepared where SQLite may write, then kept in the safety folder as it is loaded.
    const ScratchFile prepared = ZV_TRY(snapshot_to_scratch(*verified.database.connection, scratch));
    ZV_TRY(prepare_restored_catalogue(prepared.path(), incoming, verified.manifest));
    const platform::Handle prepared_kept = ZV_TRY(bring_snapshot_into(prepared, safety.chain, "prepared.db"));
    const Connection prepared_database = ZV_TRY(open_database_readonly(prepared.path()));
    // On failure, the error returned is roll_back's message, which includes the failure.
    if (auto loaded = copy_into_live(*prepared_database, live, hooks); !loaded) {
        return std::unexpected(roll_back(live, safety.path, scratch, loaded.error()));
    }
    // On success, the safety folder's path, holding previous.db, prepared.db and the incoming
    // copy.
    return display(safety.path);
}

}  // namespace

bool is_journal_copy_name(std::string_view name) noexcept {
    // For example, "journal-0.jsonl" passes, while "journal-../x" (containing '/') and
    // "notes.jsonl" fail.
    return name.size() >= 8 && name.starts_with("journal-") && name.find_first_of("/:\\") == std::string_view::npos;
}

std::expected<records::Manifest, std::string> read_backup_manifest(const std::filesystem::path& folder) {
    return guarded([&]() -> std::expected<records::Manifest, std::string> {
        // Opened pinned by path; read with the same size limit and version checks as a
        // verification.
        const core::PinnedFile file =
            ZV_TRY(core::open_regular_file(folder / kBackupManifestName, platform::OpenMode::read_existing_file));
        return read_manifest_from(file.file());
    });
}

std::expected<NewBackupFolder, std::string> create_backup_folder(const std::filesystem::path& parent,
                                                                 std::string_view prefix) {
    return guarded([&]() -> std::expected<NewBackupFolder, std::string> {
        const core::DirectoryChain pinned_parent = ZV_TRY(core::open_directory_chain(parent));
        // The folder name is the prefix, a hyphen and a new UUID, under the pinned parent.
        const std::filesystem::path path = pinned_parent.path() / (std::string(prefix) + "-" + runtime::new_uuid());
        core::DirectoryChain chain = ZV_TRY(core::create_pinned_directory(path));
        return NewBackupFolder{path, std::move(chain)};
    });
}

std::expected<std::string, std::string> resolve_archived_journal(const std::filesystem::path& journal_copy) {
    return guarded([&]() -> std::expected<std::string, std::string> {
        if (!journal_copy.has_parent_path()) return std::unexpected(std::string("Dossier du journal absent"));
        // The folder stays pinned while its manifest is read.
        const core::DirectoryChain folder = ZV_TRY(core::open_directory_chain(journal_copy.parent_path()));
        const std::string name = journal_copy.filename().native();
        if (name.empty() || !text::is_valid_utf8(name)) return std::unexpected(std::string("Nom de journal invalide"));
        if (!is_journal_copy_name(name)) return std::unexpected(std::string("Chemin de journal archivé invalide"));
        const records::Manifest manifest = ZV_TRY(read_backup_manifest(journal_copy.parent_path()));
        const auto matches = std::ranges::count_if(
            manifest.journals, [&](const records::JournalCopy& copy) { return copy.file_name == name; });
        // Exactly one entry must carry the name, so the find below always finds one.
        if (matches != 1) return std::unexpected(std::string("Journal absent ou ambigu dans le manifeste"));
        return std::ranges::find(manifest.journals, name, &records::JournalCopy::file_name)->sha256;
    });
}

std::expected<VerifiedBackup, std::string> verify_backup_folder(const std::filesystem::path& folder,
                                                                const ScratchFolder& scratch) {
    return guarded([&] { return verify_folder(folder, scratch); });
}

std::expected<records::RestorePreview, std::string> preview_studio_restore(const std::filesystem::path& folder,
                                                                           const ScratchFolder& scratch) {
    // Runs the full verification and keeps only its preview; the held files are released on
    // return.
    VerifiedBackup verified = ZV_TRY(verify_backup_folder(folder, scratch));
    return std::move(verified.preview);
}

std::expected<void, std::string> ensure_no_active_operations(sqlite3& db) {
    const std::int64_t active = ZV_TRY(query_count(db, kActiveOperationsQuery));
    if (active > 0) return std::unexpected(std::string(kOperationsActive));
    return {};
}

std::expected<records::RestorePreview, std::string> export_studio_backup(
    sqlite3& live, const std::filesystem::path& parent_directory) {
    return guarded([&] { return export_backup(live, parent_directory); });
}

std::expected<void, std::string> copy_into_live_database(sqlite3& prepared, sqlite3& live, const RestoreHooks& hooks) {
    return guarded([&] { return copy_into_live(prepared, live, hooks); });
}

std::expected<std::string, std::string> restore_studio_backup(sqlite3& live, const std::filesystem::path& directory,
                                                              std::string_view expected_sha256,
                                                              const RestoreHooks& hooks) {
    return guarded([&] { return restore_backup(live, directory, expected_sha256, hooks); });
}

}  // namespace zv::db
