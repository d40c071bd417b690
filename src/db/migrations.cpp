#include "db/migrations.hpp"

#include "db/connection.hpp"
#include "db/guarded.hpp"
#include "db/integrity.hpp"
#include "db/schema.hpp"
#include "db/snapshot.hpp"
#include "db/statement.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>

namespace zv::db {
namespace {

using Tables = std::vector<std::string>;

constexpr std::string_view kTableInfoQuery =
    "SELECT cid,name,type,\"notnull\",dflt_value,pk FROM pragma_table_info(?1,'main')";

std::expected<TableColumn, DbError> read_table_column_row(const Row& row) {
    RowReader reader(row);
    TableColumn column{
        .name = reader.text(1),
        .type = reader.text(2),
        .notnull = reader.integer(3),
        .pk = reader.integer(5),
    };
    return reader.finish(std::move(column));
}

std::expected<Tables, DbError> list_catalogue_tables(sqlite3& db) {
    auto statement = ZV_TRY(
        Statement::prepare(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
    return collect_rows(statement, first_column_text);
}

// A private in-memory database holding the tables that the given batches build: the shape that a
// catalogue is compared with.
std::expected<Connection, DbError> build_reference(std::span<const std::string_view> batches) {
    Connection reference = ZV_TRY(open_memory_database());
    for (const auto batch : batches) {
        ZV_TRY(execute_batch(*reference, batch));
    }
    return reference;
}

// A catalogue of version 0 that has tables must be the first form exactly: the seven base tables,
// nothing more, each with the columns that SCHEMA_V1 declares.
std::expected<void, std::string> check_first_form(sqlite3& db, const Tables& tables) {
    const bool base_tables_only =
        tables.size() == kBaseTables.size() && std::ranges::all_of(kBaseTables, [&](std::string_view name) {
            return std::ranges::find(tables, name) != tables.end();
        });
    if (!base_tables_only) return std::unexpected("Base ancienne non reconnue : aucune modification effectuée");

    const std::array batches{kSchemaV1};
    const Connection reference = ZV_TRY(build_reference(batches));
    for (const auto table : kBaseTables) {
        const std::vector<TableColumn> found = ZV_TRY(read_table_columns(db, table));
        const std::vector<TableColumn> expected = ZV_TRY(read_table_columns(*reference, table));
        if (found != expected) return std::unexpected("Schéma ancien non reconnu : " + std::string(table));
    }
    return {};
}

bool has_every_column(const std::vector<TableColumn>& found, const std::vector<TableColumn>& expected) {
    if (!expected.empty() && found.empty()) return false;
    return std::ranges::all_of(
        expected, [&](const TableColumn& column) { return std::ranges::find(found, column) != found.end(); });
}

// Runs the batches that a catalogue of this version still lacks, oldest first.
std::expected<void, DbError> run_due_batches(sqlite3& db, std::int64_t version) {
    struct Step {
        std::string_view batch;
        bool due;
    };
    const std::array steps{
        Step{kSchemaV1, version == 0},
        Step{kMigrationToV2, version < 2},
        Step{kMigrationToV3, version <= 2},
        Step{kMigrationToV4, version != kCatalogueSchemaVersion},
    };
    for (const auto& step : steps) {
        if (!step.due) continue;
        ZV_TRY(execute_batch(db, step.batch));
    }
    return {};
}

// Everything from the first write to the commit happens in one transaction: the catalogue ends at
// version 4 or, on any failure, is rolled back to what it was.
std::expected<void, std::string> upgrade_in_transaction(sqlite3& db, std::int64_t version) {
    Transaction transaction = ZV_TRY(Transaction::begin(db));
    ZV_TRY(run_due_batches(db, version));
    ZV_TRY(check_database_integrity(db));
    ZV_TRY(verify_catalogue_schema(db));
    ZV_TRY(write_user_version(db, kCatalogueSchemaVersion));
    ZV_TRY(transaction.commit());
    return {};
}

// A new folder "migration-backup-{uuid}" beside the catalogue (never its parent created, never an
// existing folder reused) holding the verified copy "studio.db".
std::expected<void, std::string> take_migration_snapshot(sqlite3& db, const std::filesystem::path& database_path) {
    const std::filesystem::path parent = database_path.has_parent_path() ? database_path.parent_path() : ".";
    const std::filesystem::path folder = parent / ("migration-backup-" + runtime::new_uuid());
    auto created = core::create_pinned_directory(folder);
    if (!created) {
        return std::unexpected("Sauvegarde préalable impossible : " + platform::error_text(created.error()));
    }
    ZV_TRY(snapshot_database(db, folder / "studio.db", ScratchFolder(parent)));
    return {};  // the snapshot's handles are released at once
}

// An existing catalogue is checked and copied before anything in it changes; the copy stays in the
// data folder whatever follows.
std::expected<void, std::string> keep_copy_before_upgrade(sqlite3& db, const std::filesystem::path& database_path) {
    ZV_TRY(check_database_integrity(db));
    return take_migration_snapshot(db, database_path);
}

std::string unsupported_version_text(std::int64_t version) {
    return "Version de base " + std::to_string(version) + " non prise en charge (maximum " +
           std::to_string(kCatalogueSchemaVersion) + ")";
}

std::expected<void, std::string> verify_schema(sqlite3& db) {
    const std::array batches{kSchemaV1, kMigrationToV2, kMigrationToV3, kMigrationToV4};
    const Connection reference = ZV_TRY(build_reference(batches));
    for (const auto table : kCatalogueTables) {
        const std::vector<TableColumn> expected = ZV_TRY(read_table_columns(*reference, table));
        const std::vector<TableColumn> found = ZV_TRY(read_table_columns(db, table));
        if (!has_every_column(found, expected)) {
            return std::unexpected("Schéma de données incomplet : " + std::string(table));
        }
    }
    return {};
}

std::expected<void, std::string> migrate(sqlite3& db, const std::filesystem::path& database_path) {
    const std::int64_t version = ZV_TRY(read_user_version(db));
    if (static_cast<std::uint64_t>(version) > static_cast<std::uint64_t>(kCatalogueSchemaVersion)) {
        return std::unexpected(unsupported_version_text(version));
    }
    const Tables tables = ZV_TRY(list_catalogue_tables(db));

    if (version == 0 && !tables.empty()) {
        ZV_TRY(check_first_form(db, tables));
    }
    if (version < kCatalogueSchemaVersion && !tables.empty()) {
        ZV_TRY(keep_copy_before_upgrade(db, database_path));
    }
    return upgrade_in_transaction(db, version);
}

}  // namespace

std::expected<std::vector<TableColumn>, DbError> read_table_columns(sqlite3& db, std::string_view table) {
    return guarded([&]() -> std::expected<std::vector<TableColumn>, DbError> {
        // The table-valued form of the pragma takes the name as a bound parameter.
        auto statement = ZV_TRY(prepare_bound(db, kTableInfoQuery, table));
        return collect_rows(statement, read_table_column_row);
    });
}

std::expected<void, std::string> verify_catalogue_schema(sqlite3& db) {
    return guarded([&] { return verify_schema(db); });
}

std::expected<void, std::string> migrate_catalogue(sqlite3& db, const std::filesystem::path& database_path) {
    return guarded([&] { return migrate(db, database_path); });
}

}  // namespace zv::db
