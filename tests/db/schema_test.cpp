/*
 * Checks the catalogue schema that the migration batches build. It covers the tables, indexes and
 * columns at version 4, reruns of the batches, the CHECK, UNIQUE and NOT NULL constraints, and the
 * foreign-key actions on deleting a project. catalogue_in_memory turns foreign-key enforcement on
 * before building, and the rejections and cascades tested below rely on that. test::fill_catalogue
 * provides the existing rows that the constraint cases collide with (project p1's path, request id
 * req-1, cards, operations).
 */
#include "catalogue_fixture.hpp"

#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"
#include "db/statement.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv::db {
namespace {

using test::Rows;

Connection catalogue_in_memory(std::int64_t version) {
    auto db = open_memory_database();
    if (!db) throw std::runtime_error(error_text(db.error()));
    // SQLite leaves foreign keys unenforced on each new connection, so this must precede the
    // tests' writes.
    test::exec(**db, "PRAGMA foreign_keys = 1");
    test::build_catalogue_at_version(**db, version);
    return std::move(*db);
}

TEST(Schema, FourBatchesGiveTwelveTablesAndSevenIndexes) {
    auto db = catalogue_in_memory(4);

    // table_names is compared with a sorted copy, so it must list names in sorted order.
    std::vector<std::string> expected_tables(kCatalogueTables.begin(), kCatalogueTables.end());
    std::ranges::sort(expected_tables);
    EXPECT_EQ(test::table_names(*db), expected_tables);
    EXPECT_EQ(test::index_names(*db),
              (std::vector<std::string>{"idx_followup_created", "idx_media_project_path", "idx_media_scan_root",
                                        "idx_operation_items_operation", "idx_operations_project",
                                        "idx_projects_created", "idx_reports_project"}));
    const auto operations = test::column_names(*db, "operations");
    EXPECT_EQ(operations.size(), 14u);
    EXPECT_EQ(operations.back(), "error_message");
    const auto media_files = test::column_names(*db, "media_files");
    // Six names from index 19 on, compared with the whole tail, fix media_files at exactly 25
    // columns, with these six last in this order.
    EXPECT_EQ(std::vector<std::string>(media_files.begin() + 19, media_files.end()),
              (std::vector<std::string>{"created_at", "scan_root", "file_identity", "modified_ns", "missing",
                                        "last_seen_at"}));
}

// The first batch, run again over a filled version-1 catalogue, must neither fail nor change the
// rows already there.
TEST(Schema, BaseBatchRunsAgainOverVersionOneWithoutChange) {
    auto db = catalogue_in_memory(1);
    test::fill_catalogue(*db, 1);
    const auto before = test::dump_rows(*db, "projects", test::column_names(*db, "projects"));

    EXPECT_TRUE(execute_batch(*db, kSchemaV1).has_value());
    EXPECT_EQ(test::dump_rows(*db, "projects", test::column_names(*db, "projects")), before);
}

TEST(Schema, LaterBatchesFailWhenRunTwiceAndRollBack) {
    auto db = catalogue_in_memory(3);
    test::fill_catalogue(*db, 3);
    const auto operations_before = test::dump_rows(*db, "operations", test::column_names(*db, "operations"));

    {
        // The transaction is never committed, so leaving the scope rolls back whatever the failing
        // batch did before its error.
        auto transaction = Transaction::begin(*db);
        ASSERT_TRUE(transaction.has_value());
        const auto again = execute_batch(*db, kMigrationToV2);
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(error_text(again.error()), "table operation_items already exists");
    }
    // column_names of a table that does not exist is empty, so after the rollback neither
    // operations' rows nor an operations_v2 table are left from the failed batch.
    EXPECT_EQ(test::dump_rows(*db, "operations", test::column_names(*db, "operations")), operations_before);
    EXPECT_EQ(test::column_names(*db, "operations_v2"), std::vector<std::string>());

    // Run outside any transaction: the third batch fails on its first added column, which already
    // exists.
    const auto v3_again = execute_batch(*db, kMigrationToV3);
    ASSERT_FALSE(v3_again.has_value());
    EXPECT_EQ(error_text(v3_again.error()), "duplicate column name: scan_root");
}

struct WriteCase {
    std::string name;
    std::string sql;
    bool accepted;
};

class CatalogueConstraint : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CatalogueConstraint, IsEnforced) {
    auto db = catalogue_in_memory(4);
    test::fill_catalogue(*db, 4);

    const auto written = execute_batch(*db, GetParam().sql);

    // On an unexpected refusal the SQLite error text is printed beside the failed expectation.
    EXPECT_EQ(written.has_value(), GetParam().accepted) << (written ? "" : error_text(written.error()));
}

// The cases cover: a path unique per project but not across projects; media needing an existing
// project; request_id unique; status and rating CHECKs (0 to 5 inclusive, and cancelled among the
// operation statuses); a draft revision of 0 refused; and a NOT NULL name.
INSTANTIATE_TEST_SUITE_P(
    Writes, CatalogueConstraint,
    ::testing::Values(
        WriteCase{"SamePathTwiceInOneProject",
                  "INSERT INTO media_files(id,project_id,file_path,file_name,created_at) "
                  "VALUES('m9','p1','/studio/p1/a.CR3','a.CR3','t')",
                  false},
        WriteCase{"SamePathInAnotherProject",
                  "INSERT INTO media_files(id,project_id,file_path,file_name,created_at) "
                  "VALUES('m9','p2','/studio/p1/a.CR3','a.CR3','t')",
                  true},
        WriteCase{
            "MediaOfMissingProject",
            "INSERT INTO media_files(id,project_id,file_path,file_name,created_at) VALUES('m9','nope','/x','x','t')",
            false},
        WriteCase{"RequestIdTwice",
                  "INSERT INTO operations(id,module_name,operation_type,status,started_at,request_id) "
                  "VALUES('o9','m','t','queued','t','req-1')",
                  false},
        WriteCase{
            "CancelledOperation",
            "INSERT INTO operations(id,module_name,operation_type,status,started_at) VALUES('o9','m','t','cancelled','t')",
            true},
        WriteCase{
            "UnknownOperationStatus",
            "INSERT INTO operations(id,module_name,operation_type,status,started_at) VALUES('o9','m','t','paused','t')",
            false},
        WriteCase{"UnknownProjectStatus", "UPDATE projects SET status='deleted' WHERE id='p1'", false},
        WriteCase{"UnknownCardStatus", "UPDATE memory_cards SET status='perdue'", false},
        WriteCase{"RatingSix", "INSERT INTO media_ratings VALUES('/a.jpg',6,'t')", false},
        WriteCase{"RatingZero", "INSERT INTO media_ratings VALUES('/a.jpg',0,'t')", true},
        WriteCase{"DraftRevisionZero", "INSERT INTO workspace_drafts VALUES('k','album',1,0,'{}','t')", false},
        WriteCase{"NullName", "UPDATE projects SET name=NULL WHERE id='p1'", false}),
    [](const auto& tested) { return tested.param.name; });

TEST(Schema, DeletingAProjectDetachesOrRemovesWhatReferencesIt) {
    auto db = catalogue_in_memory(4);
    test::fill_catalogue(*db, 4);

    // Media files block the delete of their project, while the other references below give way.
    EXPECT_FALSE(execute_batch(*db, "DELETE FROM projects WHERE id='p1'").has_value())
        << "media files still refer to it";

    test::exec(*db, "DELETE FROM media_files WHERE project_id='p1'; DELETE FROM projects WHERE id='p1'");
    // Once p1's media are gone, deleting p1 sets operations', reports' and cards' references to
    // NULL and removes its media scans.
    EXPECT_EQ(test::dump_rows(*db, "operations", {"id", "project_id"}), (Rows{{"'o1'", "NULL"}, {"'o2'", "NULL"}}));
    EXPECT_EQ(test::dump_rows(*db, "reports", {"project_id"}), (Rows{{"NULL"}}));
    EXPECT_EQ(test::dump_rows(*db, "memory_cards", {"last_project_id"}), (Rows{{"NULL"}}));
    EXPECT_EQ(test::count_rows(*db, "media_scans"), 0);

    test::exec(*db, "DELETE FROM operations WHERE id='o1'");
    // An operation's items go with it.
    EXPECT_EQ(test::count_rows(*db, "operation_items"), 0);
}

}  // namespace
}  // namespace zv::db
