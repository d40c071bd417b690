/*
 * Tests migrate_catalogue on real catalogue files that the fixture builds at versions 0 to 4.
 * Upgrades must keep every row and leave one snapshot of the old file; version 4 is only checked;
 * catalogues that are refused, damaged or stopped mid-batch must be left as they were, with no
 * snapshot unless one was already taken. CatalogueFile gives each test a temporary folder for the
 * catalogue, and parameterised suites run the same checks over versions, refusal setups and schema
 * changes. snapshot_contents captures every table's columns and rows so a before and an after
 * state compare as one value.
 */
#include "catalogue_fixture.hpp"

#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace zv::db {
namespace {

using test::Rows;
using ::testing::StartsWith;

// The tables that exist at a version, with their columns at that version and their rows.
std::map<std::string, std::pair<std::vector<std::string>, Rows>> snapshot_contents(sqlite3& db) {
    // A map keyed by table name, so two snapshots compare whatever order the tables are listed in.
    std::map<std::string, std::pair<std::vector<std::string>, Rows>> contents;
    for (const auto& table : test::table_names(db)) {
        auto columns = test::column_names(db, table);
        // The columns are taken at snapshot time, so later comparisons can dump exactly these
        // columns.
        contents[table] = {columns, test::dump_rows(db, table, columns)};
    }
    return contents;
}

class CatalogueFile : public ::testing::Test {
protected:
    std::filesystem::path path() const { return folder_ / "zorvell.db"; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    zv::test::TempDir folder_;
};

TEST_F(CatalogueFile, NewCatalogueIsCreatedAtVersionFourWithoutSnapshot) {
    auto db = test::open_catalogue_file(path());

    ASSERT_TRUE(test::succeeded(migrate_catalogue(*db, path())));

    // A new file ends at version 4 with 12 tables and 7 indexes, and no snapshot is made.
    EXPECT_EQ(test::user_version(*db), 4);
    EXPECT_EQ(test::table_names(*db).size(), 12u);
    EXPECT_EQ(test::index_names(*db).size(), 7u);
    EXPECT_TRUE(test::migration_backups(folder()).empty());
}

class MigrationFromVersion : public CatalogueFile, public ::testing::WithParamInterface<std::int64_t> {};

// Every row of every table comes through the migration unchanged, the columns that the migration
// adds are NULL (or 0 for `missing`), and the snapshot holds the catalogue as it was.
TEST_P(MigrationFromVersion, KeepsEveryRowAndSnapshotsTheOldCatalogue) {
    const std::int64_t version = GetParam();
    auto db = test::open_catalogue_file(path());
    test::build_catalogue_at_version(*db, version);
    test::fill_catalogue(*db, version);
    // Taken before the migration; its column lists limit the comparison below to the columns that
    // existed.
    const auto before = snapshot_contents(*db);

    ASSERT_TRUE(test::succeeded(migrate_catalogue(*db, path())));

    EXPECT_EQ(test::user_version(*db), 4);
    EXPECT_TRUE(test::succeeded(verify_catalogue_schema(*db)));
    for (const auto& [table, content] : before) {
        // Columns added by the migration are not dumped here, so they do not take part in this
        // comparison.
        EXPECT_EQ(test::dump_rows(*db, table, content.first), content.second) << table;
    }
    // Versions 0 and 1 lack the operations columns added at 2; both filled rows get NULL in each.
    if (version < 2) {
        EXPECT_EQ(test::dump_rows(*db, "operations",
                                  {"request_id", "parameters_json", "source_root", "progress_json", "error_message"}),
                  (Rows{{"NULL", "NULL", "NULL", "NULL", "NULL"}, {"NULL", "NULL", "NULL", "NULL", "NULL"}}));
    }
    // Below version 3 the scan columns are new: NULL, except missing, which is 0.
    if (version < 3) {
        EXPECT_EQ(test::dump_rows(*db, "media_files",
                                  {"scan_root", "file_identity", "modified_ns", "missing", "last_seen_at"}),
                  (Rows{{"NULL", "NULL", "NULL", "0", "NULL"}, {"NULL", "NULL", "NULL", "0", "NULL"}}));
    }

    const auto backups = test::migration_backups(folder());
    ASSERT_EQ(backups.size(), 1u);
    // The snapshot folder holds the copy under the name studio.db, still at the old version.
    auto copy = test::open_catalogue_file(backups[0] / "studio.db");
    EXPECT_EQ(test::user_version(*copy), version);
    EXPECT_EQ(snapshot_contents(*copy), before);
}

// Each of these versions is an upgrade to 4.
INSTANTIATE_TEST_SUITE_P(Versions, MigrationFromVersion, ::testing::Values(0, 1, 2, 3));

TEST_F(CatalogueFile, VersionFourIsCheckedWithoutSnapshotOrChange) {
    auto db = test::open_catalogue_file(path());
    test::build_catalogue_at_version(*db, 4);
    test::fill_catalogue(*db, 4);
    const auto before = snapshot_contents(*db);

    ASSERT_TRUE(test::succeeded(migrate_catalogue(*db, path())));

    // Version 4 is checked but not changed, so nothing is snapshotted.
    EXPECT_EQ(snapshot_contents(*db), before);
    EXPECT_EQ(test::user_version(*db), 4);
    EXPECT_TRUE(test::migration_backups(folder()).empty());
}

struct Refusal {
    std::string name;
    std::string setup;  // run over a filled catalogue of the first form
    std::string message;
};

class RefusedCatalogue : public CatalogueFile, public ::testing::WithParamInterface<Refusal> {};

// A catalogue that is newer than the program, or whose old form is not recognised, is refused
// before anything is written: the file stays byte for byte what it was, and no snapshot is taken.
TEST_P(RefusedCatalogue, IsLeftByteForByteUntouched) {
    auto db = test::open_catalogue_file(path());
    test::build_catalogue_at_version(*db, 0);
    test::fill_catalogue(*db, 0);
    test::exec(*db, GetParam().setup);
    // Bytes taken before the migration, so "untouched" is checked byte for byte.
    const std::string bytes_before = zv::test::read_file(path());

    const auto migrated = migrate_catalogue(*db, path());

    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error(), GetParam().message);
    EXPECT_EQ(zv::test::read_file(path()), bytes_before);
    EXPECT_TRUE(test::migration_backups(folder()).empty());
}

// Versions above 4 or below 0 give the version message; an extra or a missing table gives the
// unrecognised-catalogue message; a column of another type or a missing column names its table.
INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedCatalogue,
    ::testing::Values(
        Refusal{"Version5", "PRAGMA user_version = 5", "Version de base 5 non prise en charge (maximum 4)"},
        Refusal{"Version7", "PRAGMA user_version = 7", "Version de base 7 non prise en charge (maximum 4)"},
        Refusal{"NegativeVersion", "PRAGMA user_version = -1", "Version de base -1 non prise en charge (maximum 4)"},
        Refusal{"ExtraTable", "CREATE TABLE notes_perso (id TEXT)",
                "Base ancienne non reconnue : aucune modification effectuée"},
        Refusal{"MissingTable", "DROP TABLE testimonials",
                "Base ancienne non reconnue : aucune modification effectuée"},
        Refusal{"ColumnTypeChanged",
                "ALTER TABLE memory_cards RENAME COLUMN capacity_gb TO old; ALTER TABLE memory_cards ADD COLUMN "
                "capacity_gb REAL; ALTER TABLE memory_cards DROP COLUMN old",
                "Schéma ancien non reconnu : memory_cards"},
        Refusal{"ColumnMissing", "ALTER TABLE memory_cards DROP COLUMN notes",
                "Schéma ancien non reconnu : memory_cards"}),
    [](const auto& tested) { return tested.param.name; });

// A batch that stops in the middle (a catalogue that says version 2 but already has the scan
// columns) is rolled back: the catalogue keeps its version and rows, the snapshot stays.
TEST_F(CatalogueFile, FailedBatchRollsBackAndKeepsSnapshot) {
    auto db = test::open_catalogue_file(path());
    test::build_catalogue_at_version(*db, 2);
    test::fill_catalogue(*db, 2);
    // Adds in advance a scan column that the upgrade to version 3 adds, so that batch fails with
    // SQLite's duplicate-column error.
    test::exec(*db, "ALTER TABLE media_files ADD COLUMN scan_root TEXT");
    const auto before = snapshot_contents(*db);

    const auto migrated = migrate_catalogue(*db, path());

    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error(), "duplicate column name: scan_root");
    EXPECT_EQ(test::user_version(*db), 2);
    EXPECT_EQ(snapshot_contents(*db), before);
    // The snapshot was taken before the batch ran, so it survives the rollback.
    EXPECT_EQ(test::migration_backups(folder()).size(), 1u);
    // sqlite3_get_autocommit returns 1 only when no transaction is open.
    EXPECT_EQ(sqlite3_get_autocommit(&*db), 1) << "no transaction may stay open";
}

TEST_F(CatalogueFile, VersionWithoutTablesFailsAndIsRolledBack) {
    // A file that states version 1 or 3 but holds no tables fails, stays empty and gets no
    // snapshot.
    for (const std::int64_t version : {1, 3}) {
        zv::test::TempDir other;
        const auto file = other / "zorvell.db";
        auto db = test::open_catalogue_file(file);
        test::exec(*db, "PRAGMA user_version = " + std::to_string(version));

        const auto migrated = migrate_catalogue(*db, file);

        ASSERT_FALSE(migrated.has_value()) << version;
        EXPECT_EQ(test::user_version(*db), version);
        EXPECT_TRUE(test::table_names(*db).empty()) << version;
        EXPECT_TRUE(test::migration_backups(other.path()).empty());
    }
}

TEST_F(CatalogueFile, BrokenReferenceIsRefusedBeforeAnySnapshot) {
    auto db = test::open_catalogue_file(path());
    test::build_catalogue_at_version(*db, 1);
    test::fill_catalogue(*db, 1);
    // Foreign keys are switched off only to delete p2 while rows still reference it.
    test::exec(*db, "PRAGMA foreign_keys = 0; DELETE FROM projects WHERE id = 'p2'; PRAGMA foreign_keys = 1");
    const std::string bytes_before = zv::test::read_file(path());

    const auto migrated = migrate_catalogue(*db, path());

    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error(), "Références incohérentes dans la base");
    EXPECT_EQ(zv::test::read_file(path()), bytes_before);
    EXPECT_TRUE(test::migration_backups(folder()).empty());
}

// A catalogue with many rows so that a page in its middle holds only table data.
void build_large_catalogue(const std::filesystem::path& file, std::int64_t version) {
    auto db = test::open_catalogue_file(file);
    test::build_catalogue_at_version(*db, version);
    test::fill_catalogue(*db, version);
    test::exec(*db, R"sql(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
        INSERT INTO testimonials(id, author, text, created_at)
        SELECT 'x' || i, 'auteur', printf('%.300c', 'a'), '2024-01-01T00:00:00+01:00' FROM n;
    )sql");
}

TEST_F(CatalogueFile, DamagedCatalogueIsRefusedUntouched) {
    for (const std::int64_t version : {1, 4}) {
        zv::test::TempDir other;
        const auto file = other / "zorvell.db";
        build_large_catalogue(file, version);
        // Page 30 is overwritten from its first byte, page header included.
        test::overwrite_page(file, 30);
        const std::string bytes_before = zv::test::read_file(file);
        auto db = test::open_catalogue_file(file);

        const auto migrated = migrate_catalogue(*db, file);

        ASSERT_FALSE(migrated.has_value()) << version;
        EXPECT_THAT(migrated.error(), StartsWith("Base endommagée : ")) << version;
        // The connection is replaced by an empty one before the file's bytes are read again.
        db = Connection();
        EXPECT_EQ(zv::test::read_file(file), bytes_before) << version;
        EXPECT_TRUE(test::migration_backups(other.path()).empty()) << version;
    }
}

TEST_F(CatalogueFile, SnapshotFolderThroughALinkIsRefusedUntouched) {
    const auto real = folder() / "real";
    std::filesystem::create_directory(real);
    // The catalogue is reached through a directory link, which makes the snapshot impossible.
    std::filesystem::create_directory_symlink(real, folder() / "link");
    const auto linked_path = folder() / "link" / "zorvell.db";
    auto db = test::open_catalogue_file(linked_path);
    test::build_catalogue_at_version(*db, 1);
    const std::string bytes_before = zv::test::read_file(real / "zorvell.db");

    const auto migrated = migrate_catalogue(*db, linked_path);

    ASSERT_FALSE(migrated.has_value());
    EXPECT_THAT(migrated.error(), StartsWith("Sauvegarde préalable impossible : "));
    // The real file is unchanged and no snapshot folder appears beside it.
    EXPECT_EQ(zv::test::read_file(real / "zorvell.db"), bytes_before);
    EXPECT_TRUE(test::migration_backups(real).empty());
}

struct ShapeCase {
    std::string name;
    std::string change;   // run over a catalogue at version 4
    std::string outcome;  // empty when the shape passes
};

class CatalogueShape : public CatalogueFile, public ::testing::WithParamInterface<ShapeCase> {};

// The shape check is one-sided: what version 4 declares must be there; more is allowed.
TEST_P(CatalogueShape, IsCheckedBeforeCommit) {
    auto db = test::open_catalogue_file(path());
    test::build_catalogue_at_version(*db, 4);
    test::exec(*db, GetParam().change);

    const auto migrated = migrate_catalogue(*db, path());

    // An empty outcome means the changed shape still passes.
    if (GetParam().outcome.empty()) {
        EXPECT_TRUE(test::succeeded(migrated));
    } else {
        ASSERT_FALSE(migrated.has_value());
        EXPECT_EQ(migrated.error(), GetParam().outcome);
    }
}

// Extra tables and columns pass; a media_ratings table without its CHECK passes, so CHECK
// constraints are not compared, but workspace_drafts without NOT NULL on content_json fails, so
// NOT NULL is.
INSTANTIATE_TEST_SUITE_P(
    Changes, CatalogueShape,
    ::testing::Values(
        ShapeCase{"ExtraTable", "CREATE TABLE extra (id TEXT)", ""},
        ShapeCase{"ExtraColumn", "ALTER TABLE projects ADD COLUMN colour TEXT", ""},
        ShapeCase{"RatingsWithoutCheck",
                  "DROP TABLE media_ratings; CREATE TABLE media_ratings (file_path TEXT PRIMARY KEY, rating INTEGER "
                  "NOT NULL, updated_at TEXT NOT NULL)",
                  ""},
        ShapeCase{"MediaFilesWithoutMissing", "ALTER TABLE media_files DROP COLUMN missing",
                  "Schéma de données incomplet : media_files"},
        ShapeCase{
            "DraftsWithoutNotNull",
            "DROP TABLE workspace_drafts; CREATE TABLE workspace_drafts (workspace_key TEXT NOT NULL, module_name "
            "TEXT NOT NULL, document_version INTEGER NOT NULL, revision INTEGER NOT NULL, content_json TEXT, "
            "updated_at TEXT NOT NULL, PRIMARY KEY(workspace_key,module_name))",
            "Schéma de données incomplet : workspace_drafts"},
        ShapeCase{"SettingsMissing", "DROP TABLE studio_settings", "Schéma de données incomplet : studio_settings"}),
    [](const auto& tested) { return tested.param.name; });

TEST(TableColumns, AreReadInColumnOrderAndEmptyForMissingTable) {
    auto db = open_memory_database();
    ASSERT_TRUE(db.has_value());
    test::exec(**db, "CREATE TABLE t (a TEXT NOT NULL, b INTEGER, c REAL, PRIMARY KEY(b, a))");

    // Each column reads as name, declared type, a not-null flag and its place in the primary key
    // (0 when not in it): PRIMARY KEY(b, a) gives b 1 and a 2.
    const auto columns = read_table_columns(**db, "t");
    ASSERT_TRUE(columns.has_value());
    EXPECT_EQ(*columns, (std::vector<TableColumn>{{"a", "TEXT", 1, 2}, {"b", "INTEGER", 0, 1}, {"c", "REAL", 0, 0}}));
    EXPECT_EQ(read_table_columns(**db, "absent"), std::vector<TableColumn>());
    // A name carrying SQL is taken as just a table name, and like any absent table it yields an
    // empty list.
    EXPECT_EQ(read_table_columns(**db, "t'); DROP TABLE t; --"), std::vector<TableColumn>());
}

}  // namespace
}  // namespace zv::db
