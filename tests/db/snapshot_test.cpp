#include "catalogue_fixture.hpp"

#include "db/connection.hpp"
#include "db/integrity.hpp"
#include "db/snapshot.hpp"
#include "db/statement.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv::db {
namespace {

using ::testing::StartsWith;

class Snapshot : public ::testing::Test {
protected:
    Snapshot() : source_(test::open_catalogue_file(folder_ / "zorvell.db")) {
        test::build_catalogue_at_version(*source_, 4);
        test::fill_catalogue(*source_, 4);
    }

    zv::test::TempDir folder_;
    Connection source_;
};

TEST_F(Snapshot, CopiesTheDatabaseIntoANewVerifiedFile) {
    const auto target = folder_ / "copy.db";

    auto snapshot = snapshot_database(*source_, target);

    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    auto copy = open_database_readonly(target);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(test::user_version(**copy), 4);
    for (const auto& table : test::table_names(*source_)) {
        const auto columns = test::column_names(*source_, table);
        EXPECT_EQ(test::dump_rows(**copy, table, columns), test::dump_rows(*source_, table, columns)) << table;
    }
}

TEST_F(Snapshot, OfAnEmptyDatabaseIsAHealthyDatabase) {
    auto empty = open_memory_database();
    ASSERT_TRUE(empty.has_value());
    const auto target = folder_ / "empty.db";

    ASSERT_TRUE(snapshot_database(**empty, target).has_value());

    auto copy = open_database_readonly(target);
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(test::succeeded(check_database_integrity(**copy)));
}

TEST_F(Snapshot, NeverReplacesAnExistingFile) {
    const auto target = folder_.write("taken.db", "précieux");

    const auto snapshot = snapshot_database(*source_, target);

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_THAT(snapshot.error(), StartsWith("Création du snapshot : "));
    EXPECT_EQ(zv::test::read_file(target), "précieux");
}

TEST_F(Snapshot, IntoAMissingFolderFailsWithoutCreatingIt) {
    const auto target = folder_ / "absent" / "copy.db";

    const auto snapshot = snapshot_database(*source_, target);

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "absent"));
}

TEST_F(Snapshot, ThroughALinkedFolderIsRefused) {
    std::filesystem::create_directory(folder_ / "real");
    std::filesystem::create_directory_symlink(folder_ / "real", folder_ / "link");

    const auto snapshot = snapshot_database(*source_, folder_ / "link" / "copy.db");

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "real"));
}

TEST_F(Snapshot, WithoutParentFolderIsRefused) {
    const auto snapshot = snapshot_database(*source_, "copy.db");

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_EQ(snapshot.error(), "Parent du snapshot absent");
}

TEST_F(Snapshot, OfBrokenReferencesFailsAfterWritingTheCopy) {
    test::exec(*source_, "PRAGMA foreign_keys = 0; DELETE FROM projects WHERE id = 'p2'; PRAGMA foreign_keys = 1");
    const auto target = folder_ / "copy.db";

    const auto snapshot = snapshot_database(*source_, target);

    ASSERT_FALSE(snapshot.has_value());
    EXPECT_EQ(snapshot.error(), "Références incohérentes dans la base");
    EXPECT_GT(std::filesystem::file_size(target), 0u);
}

TEST(Integrity, ReportsTheFirstLineOfDamage) {
    zv::test::TempDir folder;
    const auto file = folder / "damaged.db";
    {
        auto db = test::open_catalogue_file(file);
        test::exec(*db, R"sql(
            CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT);
            CREATE INDEX t_body ON t(body);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
            INSERT INTO t(body) SELECT printf('%.200c', 'a') || i FROM n;
        )sql");
    }
    test::overwrite_page(file, 5, 2048);
    auto db = test::open_catalogue_file(file);

    auto report_statement = Statement::prepare(*db, "PRAGMA integrity_check");
    ASSERT_TRUE(report_statement.has_value());
    const auto report = collect_rows(*report_statement, first_column_text);
    ASSERT_TRUE(report.has_value());
    ASSERT_GT(report->size(), 1u) << "the fixture must give a report of several rows";

    const auto checked = check_database_integrity(*db);

    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "Base endommagée : " + report->front());
}

TEST(Integrity, HealthyDatabasePasses) {
    auto db = open_memory_database();
    ASSERT_TRUE(db.has_value());
    test::build_catalogue_at_version(**db, 4);
    test::fill_catalogue(**db, 4);
    EXPECT_TRUE(test::succeeded(check_database_integrity(**db)));
}

TEST(ReadOnlyOpen, RefusesPathsThatWouldNameAnotherFile) {
    zv::test::TempDir folder;
    const auto missing = folder / "missing.db";

    EXPECT_EQ(open_database_readonly(missing).error(), "unable to open database file: " + missing.string());
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(open_database_readonly(std::string("/tmp/a\0b.db", 11)).error(),
              "nul byte found in provided data at position: 6");
    EXPECT_EQ(open_database_readonly("/tmp/\xff.db").error(), "Invalid path: /tmp/\xEF\xBF\xBD.db");
}

TEST(ReadOnlyOpen, GivesAHardenedConnectionThatCannotWrite) {
    zv::test::TempDir folder;
    const auto file = folder / "catalogue.db";
    test::build_catalogue_at_version(*test::open_catalogue_file(file), 4);

    auto db = open_database_readonly(file);

    ASSERT_TRUE(db.has_value());
    const auto written = execute_batch(**db, "INSERT INTO media_ratings VALUES('/a.jpg',1,'t')");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(error_text(written.error()), "attempt to write a readonly database");
    int defensive = -1;
    int trusted_schema = -1;
    sqlite3_db_config(&**db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(&**db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted_schema);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(trusted_schema, 0);
}

TEST(PinnedReadOnlyOpen, HoldsTheFileWhileReadingIt) {
    zv::test::TempDir folder;
    const auto file = folder / "studio.db";
    {
        auto db = test::open_catalogue_file(file);
        test::build_catalogue_at_version(*db, 4);
        test::fill_catalogue(*db, 4);
    }

    auto pinned = open_pinned_database_readonly(file);

    ASSERT_TRUE(pinned.has_value()) << pinned.error();
    EXPECT_EQ(test::count_rows(*pinned->connection, "projects"), 2);
    EXPECT_TRUE(pinned->pin.file().is_open());
}

TEST(PinnedReadOnlyOpen, RefusesLinksAndMissingFiles) {
    zv::test::TempDir folder;
    const auto file = folder / "studio.db";
    test::build_catalogue_at_version(*test::open_catalogue_file(file), 4);
    std::filesystem::create_symlink(file, folder / "link.db");

    EXPECT_FALSE(open_pinned_database_readonly(folder / "link.db").has_value());
    EXPECT_FALSE(open_pinned_database_readonly(folder / "absent.db").has_value());
}

TEST(SqlErrorText, IsSqlitesMessageOrTheCodeWithItsDescription) {
    EXPECT_EQ(error_text(DbError{SQLITE_BUSY, ""}), "Error code 5: database is locked");
    EXPECT_EQ(error_text(DbError{SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: rating BETWEEN 0 AND 5"}),
              "CHECK constraint failed: rating BETWEEN 0 AND 5");
    EXPECT_EQ(error_text(DbError::layer("Query returned no rows")), "Query returned no rows");
}

}  // namespace
}  // namespace zv::db
