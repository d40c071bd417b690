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

constexpr std::string_view kProjectExistsQuery = "SELECT EXISTS(SELECT 1 FROM projects WHERE id=?1)";
constexpr std::string_view kLatestScanQuery =
    "SELECT started_at FROM media_scans WHERE project_id=?1 ORDER BY started_at DESC LIMIT 1";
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

Outcome<bool> project_exists(sqlite3& db, std::string_view project_id) {
    auto statement = prepare_bound(db, kProjectExistsQuery, project_id);
    if (!statement) return text::fail(std::move(statement.error()));
    auto exists = query_single_row(*statement, [](const Row& row) { return row.flag(0); });
    if (!exists) return text::fail(std::move(exists.error()));
    return *exists;
}

// A scan that started before the latest recorded one of the project would record an older view of
// the folders over a newer one.
Outcome<void> refuse_older_scan(sqlite3& db, std::string_view project_id, std::string_view start_time) {
    auto statement = prepare_bound(db, kLatestScanQuery, project_id);
    if (!statement) return text::fail(std::move(statement.error()));
    auto latest = query_optional_row(*statement, first_column_text);
    if (!latest) return text::fail(std::move(latest.error()));
    if (*latest && std::string_view(**latest) > start_time) return text::fail(kNewerScanRecordedMessage);
    return {};
}

// The project's rows under their path keys; of two rows with one key, the one read later is kept.
Outcome<std::unordered_map<std::string, CataloguedRow>> read_catalogued_rows(sqlite3& db, std::string_view project_id) {
    auto statement = prepare_bound(db, kCataloguedRowsQuery, project_id);
    if (!statement) return text::fail(std::move(statement.error()));
    // Rows come back mostly in the order they were inserted, so consecutive rows share a folder.
    core::CataloguePathKeys keys;
    auto rows = collect_rows(*statement, [&keys](const Row& row) -> std::expected<KeyedRow, DbError> {
        RowReader reader(row);
        std::string id = reader.text(0);
        const std::string path = reader.text(1);
        CataloguedRow catalogued{std::move(id), reader.optional_text(2), reader.optional_text(3), reader.flag(4)};
        return reader.finish(KeyedRow{keys.key_of(path), std::move(catalogued)});
    });
    if (!rows) return text::fail(std::move(rows.error()));
    std::unordered_map<std::string, CataloguedRow> by_key;
    by_key.reserve(rows->size());
    for (KeyedRow& keyed : *rows) {
        by_key.insert_or_assign(std::move(keyed.key), std::move(keyed.row));
    }
    return by_key;
}

std::int64_t as_flag(bool value) { return value ? 1 : 0; }

// The statements of one recording, each prepared once and run for every file.
class ScanWriter {
public:
    static Outcome<ScanWriter> prepare(sqlite3& db) {
        auto insert = Statement::prepare(db, kInsertStatement);
        if (!insert) return text::fail(std::move(insert.error()));
        auto refresh = Statement::prepare(db, kRefreshStatement);
        if (!refresh) return text::fail(std::move(refresh.error()));
        auto mark = Statement::prepare(db, kMarkMissingStatement);
        if (!mark) return text::fail(std::move(mark.error()));
        return ScanWriter(std::move(*insert), std::move(*refresh), std::move(*mark));
    }

    Outcome<void> insert(std::string_view project_id, const core::MediaFingerprint& file, const std::string& now,
                         const std::string& root) {
        const std::string id = runtime::new_uuid();
        return run(insert_, id, project_id, file.path, file.file_name, file.extension, file.media_kind,
                   static_cast<std::int64_t>(file.size), now, file.checksum, identity_of(file), file.modified_ns, root);
    }

    Outcome<void> refresh(const CataloguedRow& row, const core::MediaFingerprint& file, const std::string& now,
                          const std::string& root, bool changed) {
        return run(refresh_, row.id, file.file_name, file.extension, file.media_kind,
                   static_cast<std::int64_t>(file.size), file.checksum, identity_of(file), file.modified_ns,
                   row.scan_root.value_or(root), now, as_flag(changed));
    }

    Outcome<std::int64_t> mark_missing(const std::string& id) {
        mark_.reset();
        if (auto bound = mark_.bind_all(id); !bound) return text::fail(std::move(bound.error()));
        auto changed = mark_.execute();
        if (!changed) return text::fail(std::move(changed.error()));
        return *changed;
    }

private:
    ScanWriter(Statement insert, Statement refresh, Statement mark)
        : insert_(std::move(insert)), refresh_(std::move(refresh)), mark_(std::move(mark)) {}

    static std::string identity_of(const core::MediaFingerprint& file) { return "sha256:" + file.checksum; }

    template <class... Params>
    static Outcome<void> run(Statement& statement, const Params&... params) {
        statement.reset();
        if (auto bound = statement.bind_all(params...); !bound) return text::fail(std::move(bound.error()));
        if (auto done = statement.execute(); !done) return text::fail(std::move(done.error()));
        return {};
    }

    Statement insert_;
    Statement refresh_;
    Statement mark_;
};

struct Recording {
    ScanSummary summary;
    std::unordered_set<std::string> met;  // path keys of the inventory's files
};

// Inserts or refreshes every file of the inventory, in order.
Outcome<Recording> write_files(ScanWriter& writer, std::string_view project_id, const core::MediaInventory& inventory,
                               const std::unordered_map<std::string, CataloguedRow>& rows, const std::string& now) {
    Recording recording;
    const fs::path root_key(core::catalogue_path_key(inventory.root));
    recording.met.reserve(inventory.files.size());
    core::CataloguePathKeys keys;
    for (const core::MediaFingerprint& file : inventory.files) {
        std::string key = keys.key_of(file.path);
        if (recording.met.contains(key)) return text::fail(kDuplicateScanPathMessage);
        if (!core::path_starts_with(fs::path(key), root_key)) return text::fail(kFileOutsideScanRootMessage);
        recording.met.insert(key);
        auto& count = recording.summary.by_type[file.media_kind];
        count = count.is_null() ? std::uint64_t{1} : count.get<std::uint64_t>() + 1;
        const auto found = rows.find(key);
        if (found == rows.end()) {
            if (auto inserted = writer.insert(project_id, file, now, inventory.root); !inserted) {
                return text::fail(std::move(inserted.error()));
            }
            ++recording.summary.inserted;
            continue;
        }
        const CataloguedRow& row = found->second;
        const bool changed = !row.checksum || *row.checksum != file.checksum;
        if (changed || row.missing) ++recording.summary.updated;
        if (auto refreshed = writer.refresh(row, file, now, inventory.root, changed); !refreshed) {
            return text::fail(std::move(refreshed.error()));
        }
    }
    return recording;
}

// Rows of this very root that the complete inventory no longer lists. Rows of another root (a parent
// or a sub-folder scanned on its own) and rows without a root are never touched.
Outcome<std::uint64_t> mark_disappearances(ScanWriter& writer, const std::string& root,
                                           const std::unordered_map<std::string, CataloguedRow>& rows,
                                           const std::unordered_set<std::string>& met) {
    const std::string root_key = core::catalogue_path_key(root);
    std::unordered_map<std::string, bool> same_root;  // by scan-root text: each is resolved once
    std::uint64_t marked = 0;
    for (const auto& [key, row] : rows) {
        if (!row.scan_root || row.missing || met.contains(key)) continue;
        auto [known, fresh] = same_root.try_emplace(*row.scan_root, false);
        if (fresh) known->second = core::catalogue_path_key(*row.scan_root) == root_key;
        if (!known->second) continue;
        auto changed = writer.mark_missing(row.id);
        if (!changed) return std::unexpected(std::move(changed.error()));
        marked += static_cast<std::uint64_t>(*changed);
    }
    return marked;
}

Outcome<void> insert_scan_row(sqlite3& db, std::string_view project_id, const core::MediaInventory& inventory,
                              const std::string& now, bool complete, const std::string& errors_json) {
    auto inserted = execute_statement(db, kScanRowStatement, runtime::new_uuid(), project_id, inventory.root,
                                      inventory.start_time, now, as_flag(complete), errors_json);
    if (!inserted) return text::fail(std::move(inserted.error()));
    return {};
}

Outcome<ScanSummary> record_in_transaction(sqlite3& db, std::string_view project_id,
                                           const core::MediaInventory& inventory,
                                           const std::optional<std::string>& operation_id) {
    auto transaction = Transaction::begin(db);
    if (!transaction) return text::fail(std::move(transaction.error()));
    auto exists = project_exists(db, project_id);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) return text::fail(kScanProjectMissingMessage);
    if (auto order = refuse_older_scan(db, project_id, inventory.start_time); !order) {
        return text::fail(std::move(order.error()));
    }
    auto rows = read_catalogued_rows(db, project_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    const std::string now = runtime::now_rfc3339();
    auto writer = ScanWriter::prepare(db);
    if (!writer) return std::unexpected(std::move(writer.error()));
    auto recording = write_files(*writer, project_id, inventory, *rows, now);
    if (!recording) return std::unexpected(std::move(recording.error()));
    ScanSummary& summary = recording->summary;
    summary.complete = inventory.issues.empty();
    if (summary.complete) {
        auto marked = mark_disappearances(*writer, inventory.root, *rows, recording->met);
        if (!marked) return std::unexpected(std::move(marked.error()));
        summary.missing = *marked;
    }
    summary.total = inventory.files.size();
    summary.already_known = summary.total - summary.inserted;
    summary.errors = inventory.issues;
    const std::string summary_json = json::write_record(summary);
    const std::string errors_json = json::write_record(summary.errors);
    if (auto row = insert_scan_row(db, project_id, inventory, now, summary.complete, errors_json); !row) {
        return text::fail(std::move(row.error()));
    }
    const ModuleJournal journal{.operation_id = operation_id,
                                .project_id = std::string(project_id),
                                .module_name = "media_hub",
                                .operation_type = "scan",
                                .status = summary.complete ? "done" : "partial",
                                .summary_json = summary_json,
                                .journal_path = std::nullopt};
    if (auto journalled = record_module_journal(db, journal); !journalled) {
        return text::fail(std::move(journalled.error()));
    }
    if (auto committed = transaction->commit(); !committed) return text::fail(std::move(committed.error()));
    return std::move(summary);
}

}  // namespace

std::expected<ScanSummary, std::string> record_media_scan(sqlite3& db, std::string_view project_id,
                                                          core::MediaInventory inventory,
                                                          const std::optional<std::string>& operation_id) {
    return guarded([&] { return record_in_transaction(db, project_id, inventory, operation_id); });
}

}  // namespace zv::db
