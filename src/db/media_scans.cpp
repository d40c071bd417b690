/*
 * Records one folder scan of a project in a single transaction. It checks that the project exists
 * and that no newer scan was recorded, then reads the project's catalogued rows under their path
 * keys. It inserts or refreshes a row for each inventory file and, only when the inventory has no
 * issues, marks the unmet rows of the same root as missing. Last it writes a media_scans row and a
 * module journal entry, then commits; any failure returns before the commit. Path keys from
 * core::CataloguePathKeys are what match inventory files to rows.
 */
#include "db/media_scans.hpp"

#include "core/path_guard.hpp"
#include "db/connection.hpp"
#include "db/guarded.hpp"
#include "db/operations.hpp"
#include "db/statement.hpp"
#include "json/record.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zv::db {
namespace {

namespace fs = std::filesystem;

// EXISTS always yields exactly one row holding 0 or 1, so query_single_row cannot fail for lack of
// a row.
constexpr std::string_view kProjectExistsQuery = "SELECT EXISTS(SELECT 1 FROM projects WHERE id=?1)";
// started_at is ordered as text, so "latest" means the greatest text.
constexpr std::string_view kLatestScanQuery =
    "SELECT started_at FROM media_scans WHERE project_id=?1 ORDER BY started_at DESC LIMIT 1";
// The column order fixes the indexes read_keyed_row uses: 0 id, 1 path, 2 checksum, 3 scan_root, 4
// missing.
constexpr std::string_view kCataloguedRowsQuery =
    "SELECT id,file_path,checksum,scan_root,missing FROM media_files WHERE project_id=?1";
constexpr std::string_view kInsertStatement =
    "INSERT INTO media_files(id,project_id,file_path,file_name,extension,media_type,size_bytes,status,created_at,"
    "checksum,file_identity,modified_ns,scan_root,missing,last_seen_at) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,'imported',?8,?9,?10,?11,?12,0,?8)";
constexpr std::string_view kRefreshStatement =
    "UPDATE media_files SET file_name=?2,extension=?3,media_type=?4,size_bytes=?5,checksum=?6,file_identity=?7,"
    "modified_ns=?8,scan_root=COALESCE(scan_root,?9),missing=0,last_seen_at=?10,\n"
    "                camera_model=CASE WHEN ?11 THEN NULL ELSE camera_model END,"
    "captured_at=CASE WHEN ?11 THEN NULL ELSE captured_at END,width=CASE WHEN ?11 THEN NULL ELSE width END,"
    "height=CASE WHEN ?11 THEN NULL ELSE height END,duration_ms=CASE WHEN ?11 THEN NULL ELSE duration_ms END,"
    "technical_score=CASE WHEN ?11 THEN NULL ELSE technical_score END,"
    "emotion_score=CASE WHEN ?11 THEN NULL ELSE emotion_score END,"
    "marketing_score=CASE WHEN ?11 THEN NULL ELSE marketing_score END,"
    "brand_score=CASE WHEN ?11 THEN NULL ELSE brand_score END\n"
    "                WHERE id=?1";
constexpr std::string_view kMarkMissingStatement = "UPDATE media_files SET missing=1 WHERE id=?1";
constexpr std::string_view kScanRowStatement =
    "INSERT INTO media_scans(id,project_id,root_path,started_at,finished_at,complete,errors_json) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7)";

template <class T>
using Outcome = std::expected<T, std::string>;

// Only what write_files and mark_disappearances need; the path survives only as the map key.
struct CataloguedRow {
    std::string id;
    std::optional<std::string> checksum;
    std::optional<std::string> scan_root;
    bool missing = false;
};

struct KeyedRow {
    std::string key;
    CataloguedRow row;
};

// Takes the 0 or 1 of EXISTS as a flag.
Outcome<bool> project_exists(sqlite3& db, std::string_view project_id) {
    auto statement = ZV_TRY(prepare_bound(db, kProjectExistsQuery, project_id));
    return ZV_TRY(query_single_row(statement, [](const Row& row) { return row.flag(0); }));
}

// A scan that started before the latest recorded one of the project would record an older view of
// the folders over a newer one.
Outcome<void> refuse_older_scan(sqlite3& db, std::string_view project_id, std::string_view start_time) {
    auto statement = ZV_TRY(prepare_bound(db, kLatestScanQuery, project_id));
    const std::optional<std::string> latest = ZV_TRY(query_optional_row(statement, first_column_text));
    // The check compares texts byte by byte. A start equal to the latest one passes, so only a
    // strictly newer recorded start refuses the scan.
    if (latest && std::string_view(*latest) > start_time) return text::fail(kNewerScanRecordedMessage);
    return {};
}

// The project's rows under their path keys; of two rows with one key, the one read later is kept.
Outcome<std::unordered_map<std::string, CataloguedRow>> read_catalogued_rows(sqlite3& db, std::string_view project_id) {
    auto statement = ZV_TRY(prepare_bound(db, kCataloguedRowsQuery, project_id));
    // Rows come back mostly in the order they were inserted, so consecutive rows share a folder.
    core::CataloguePathKeys keys;
    const auto read_keyed_row = [&keys](const Row& row) -> std::expected<KeyedRow, DbError> {
        RowReader reader(row);
        std::string id = reader.text(0);
        const std::string path = reader.text(1);
        CataloguedRow catalogued{std::move(id), reader.optional_text(2), reader.optional_text(3), reader.flag(4)};
        return reader.finish(KeyedRow{keys.key_of(path), std::move(catalogued)});
    };
    std::vector<KeyedRow> rows = ZV_TRY(collect_rows(statement, read_keyed_row));
    std::unordered_map<std::string, CataloguedRow> by_key;
    by_key.reserve(rows.size());
    for (KeyedRow& keyed : rows) {
        by_key.insert_or_assign(std::move(keyed.key), std::move(keyed.row));
    }
    return by_key;
}

// SQLite has no boolean type, so flags are bound as 0 or 1.
std::int64_t as_flag(bool value) { return value ? 1 : 0; }

// The statements of one recording, each prepared once and run for every file.
class ScanWriter {
public:
    // All three statements are prepared before any runs, so a preparation failure happens before
    // the writer has written anything.
    static Outcome<ScanWriter> prepare(sqlite3& db) {
        Statement insert = ZV_TRY(Statement::prepare(db, kInsertStatement));
        Statement refresh = ZV_TRY(Statement::prepare(db, kRefreshStatement));
        Statement mark = ZV_TRY(Statement::prepare(db, kMarkMissingStatement));
        return ScanWriter(std::move(insert), std::move(refresh), std::move(mark));
    }

    // Each new row gets a fresh uuid; now is ?8 and fills both created_at and last_seen_at, and
    // the SQL sets the status to 'imported' and missing to 0.
    Outcome<void> insert(std::string_view project_id, const core::MediaFingerprint& file, const std::string& now,
                         const std::string& root) {
        const std::string id = runtime::new_uuid();
        return run(insert_, id, project_id, file.path, file.file_name, file.extension, file.media_kind,
                   static_cast<std::int64_t>(file.size), now, file.checksum, identity_of(file), file.modified_ns, root);
    }

    // A row keeps its first scan root: value_or here and COALESCE in the SQL both give a row
    // without one this scan's root. changed is ?11, which clears the EXIF values, duration and
    // scores so a later reading fills them again.
    Outcome<void> refresh(const CataloguedRow& row, const core::MediaFingerprint& file, const std::string& now,
                          const std::string& root, bool changed) {
        return run(refresh_, row.id, file.file_name, file.extension, file.media_kind,
                   static_cast<std::int64_t>(file.size), file.checksum, identity_of(file), file.modified_ns,
                   row.scan_root.value_or(root), now, as_flag(changed));
    }

    // Unlike run, this returns the changed-row count, so mark_disappearances adds only rows
    // actually updated.
    Outcome<std::int64_t> mark_missing(const std::string& id) {
        mark_.reset();
        ZV_TRY(mark_.bind_all(id));
        return ZV_TRY(mark_.execute());
    }

private:
    ScanWriter(Statement insert, Statement refresh, Statement mark)
        : insert_(std::move(insert)), refresh_(std::move(refresh)), mark_(std::move(mark)) {}

    // The same "sha256:" form that the metadata store writes into file_identity.
    static std::string identity_of(const core::MediaFingerprint& file) { return "sha256:" + file.checksum; }

    template <class... Params>
    static Outcome<void> run(Statement& statement, const Params&... params) {
        // Reset comes before binding so the one prepared statement can run again for the next
        // file.
        statement.reset();
        ZV_TRY(statement.bind_all(params...));
        ZV_TRY(statement.execute());
        return {};
    }

    Statement insert_;
    Statement refresh_;
    Statement mark_;
};

// met lets mark_disappearances tell which catalogued keys this inventory listed.
struct Recording {
    ScanSummary summary;
    std::unordered_set<std::string> met;  // path keys of the inventory's files
};

// Inserts or refreshes every file of the inventory, in order.
Outcome<Recording> write_files(ScanWriter& writer, std::string_view project_id, const core::MediaInventory& inventory,
                               const std::unordered_map<std::string, CataloguedRow>& rows, const std::string& now) {
    Recording recording;
    // The root's key is computed once; every file key must lie under it.
    const fs::path root_key(core::catalogue_path_key(inventory.root));
    recording.met.reserve(inventory.files.size());
    core::CataloguePathKeys keys;
    for (const core::MediaFingerprint& file : inventory.files) {
        std::string key = keys.key_of(file.path);
        // Two inventory entries with one key fail the whole scan rather than writing one row
        // twice.
        if (recording.met.contains(key)) return text::fail(kDuplicateScanPathMessage);
        // A file whose key is not under the root's key fails the scan before anything is written
        // for it.
        if (!core::path_starts_with(fs::path(key), root_key)) return text::fail(kFileOutsideScanRootMessage);
        recording.met.insert(key);
        // by_type counts every file, whether new or already known.
        ++recording.summary.by_type[file.media_kind];
        const auto found = rows.find(key);
        if (found == rows.end()) {
            ZV_TRY(writer.insert(project_id, file, now, inventory.root));
            ++recording.summary.inserted;
            continue;
        }
        const CataloguedRow& row = found->second;
        // Changed means no stored checksum or a different one: a stored NULL gives true, and an
        // equal checksum gives false.
        const bool changed = !row.checksum || *row.checksum != file.checksum;
        // updated counts new content or a missing file that came back. An unchanged present file
        // is still refreshed (last_seen_at, missing=0) but is not counted.
        if (changed || row.missing) ++recording.summary.updated;
        ZV_TRY(writer.refresh(row, file, now, inventory.root, changed));
    }
    return recording;
}

// Rows of this very root that the complete inventory no longer lists. Rows of another root (a parent
// or a sub-folder scanned on its own) and rows without a root are never touched.
Outcome<std::uint64_t> mark_disappearances(ScanWriter& writer, const std::string& root,
                                           const std::unordered_map<std::string, CataloguedRow>& rows,
                                           const std::unordered_set<std::string>& met) {
    const std::string root_key = core::catalogue_path_key(root);
    // Many rows share one scan-root text, so catalogue_path_key runs once per distinct text
    // instead of once per row.
    std::unordered_map<std::string, bool> same_root;  // by scan-root text: each is resolved once
    std::uint64_t marked = 0;
    for (const auto& [key, row] : rows) {
        // Rows that are already missing are skipped, so they are not marked or counted again.
        if (!row.scan_root || row.missing || met.contains(key)) continue;
        auto [known, fresh] = same_root.try_emplace(*row.scan_root, false);
        // Keys are compared, not raw texts, so a stored root counts as this root whenever their
        // keys are equal.
        if (fresh) known->second = core::catalogue_path_key(*row.scan_root) == root_key;
        if (!known->second) continue;
        const std::int64_t changed = ZV_TRY(writer.mark_missing(row.id));
        // Adds what the statement reports changed, not one per row visited.
        marked += static_cast<std::uint64_t>(changed);
    }
    return marked;
}

Outcome<void> insert_scan_row(sqlite3& db, std::string_view project_id, const core::MediaInventory& inventory,
                              const std::string& now, bool complete, const std::string& errors_json) {
    // The scan's own start time and root come from the inventory; now serves as finished_at.
    ZV_TRY(execute_statement(db, kScanRowStatement, runtime::new_uuid(), project_id, inventory.root,
                             inventory.start_time, now, as_flag(complete), errors_json));
    return {};
}

Outcome<ScanSummary> record_in_transaction(sqlite3& db, std::string_view project_id,
                                           const core::MediaInventory& inventory,
                                           const std::optional<std::string>& operation_id) {
    // Every read and write from here to the journal entry happens inside this transaction; an
    // early return skips the commit.
    Transaction transaction = ZV_TRY(Transaction::begin(db));
    const bool exists = ZV_TRY(project_exists(db, project_id));
    if (!exists) return text::fail(kScanProjectMissingMessage);
    // Checked before any write, so a refused older scan changes no file row.
    ZV_TRY(refuse_older_scan(db, project_id, inventory.start_time));
    const std::unordered_map<std::string, CataloguedRow> rows = ZV_TRY(read_catalogued_rows(db, project_id));
    const std::string now = runtime::now_rfc3339();
    ScanWriter writer = ZV_TRY(ScanWriter::prepare(db));
    Recording recording = ZV_TRY(write_files(writer, project_id, inventory, rows, now));
    ScanSummary& summary = recording.summary;
    // Only a scan without issues may mark disappearances, since a file it did not list may lie
    // behind one of its errors.
    summary.complete = inventory.issues.empty();
    if (summary.complete) {
        // summary.missing counts rows newly marked in this scan, not every row that is missing.
        const std::uint64_t marked = ZV_TRY(mark_disappearances(writer, inventory.root, rows, recording.met));
        summary.missing = marked;
    }
    summary.total = inventory.files.size();
    // Each insert is one inventory file, so inserted never exceeds total: 10 files with 3 inserted
    // give 7 already known.
    summary.already_known = summary.total - summary.inserted;
    summary.errors = inventory.issues;
    // The summary JSON is written only after all its fields, errors included, are set, so the
    // journal gets the final figures.
    const std::string summary_json = json::write_record(summary);
    const std::string errors_json = json::write_record(summary.errors);
    ZV_TRY(insert_scan_row(db, project_id, inventory, now, summary.complete, errors_json));
    // A scan with issues is journaled as "partial", which is also when no rows were marked
    // missing.
    const ModuleJournal journal{.operation_id = operation_id,
                                .project_id = std::string(project_id),
                                .module_name = "media_hub",
                                .operation_type = "scan",
                                .status = summary.complete ? "done" : "partial",
                                .summary_json = summary_json,
                                .journal_path = std::nullopt};
    ZV_TRY(record_module_journal(db, journal));
    // The commit comes last, so the scan row and the journal entry exist only together with the
    // file rows.
    ZV_TRY(transaction.commit());
    return std::move(summary);
}

}  // namespace

std::expected<ScanSummary, std::string> record_media_scan(sqlite3& db, std::string_view project_id,
                                                          core::MediaInventory inventory,
                                                          const std::optional<std::string>& operation_id) {
    // The inventory is taken by value and passed by reference into the lambda; guarded turns any
    // exception raised during recording into the text error.
    return guarded([&] { return record_in_transaction(db, project_id, inventory, operation_id); });
}

}  // namespace zv::db
