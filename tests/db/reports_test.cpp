/*
 * Checks that insert_report writes one row per call into the catalogue's reports table. Absent
 * optional fields are stored as NULL. A failed insert returns the database's own error text and
 * leaves no row.
 */
#include "store_fixture.hpp"

#include "db/reports.hpp"

#include <gtest/gtest.h>

namespace zv::db {
namespace {

TEST(ReportsStore, StoresEachFieldAndNullForWhatIsAbsent) {
    auto db = test::catalogue_v4();
    // Only project p1 exists, which gives the first report's project_id a valid target.
    test::exec(*db, "INSERT INTO projects(id,name,created_at,updated_at,status) VALUES('p1','Léa','t','t','active')");

    ASSERT_TRUE(test::succeeded(insert_report(*db, NewReport{.project_id = "p1",
                                                             .report_type = "project_creation",
                                                             .title = "Création du projet Léa",
                                                             .content_json = R"({"a":1})",
                                                             .file_path = "/p/09_RAPPORTS/rapport_creation.json",
                                                             .created_at = "2025-01-01T00:00:00+01:00"})));
    // This report has no project_id and no file_path, so both columns come back as NULL in the
    // dump.
    ASSERT_TRUE(test::succeeded(insert_report(*db, NewReport{.report_type = "backup",
                                                             .title = "Sauvegarde carte — 2 fichiers",
                                                             .content_json = "{}",
                                                             .created_at = "2025-01-02T00:00:00+01:00"})));

    const test::Rows expected{
        {"'p1'", "'project_creation'", "'Création du projet Léa'", R"('{"a":1}')",
         "'/p/09_RAPPORTS/rapport_creation.json'", "'2025-01-01T00:00:00+01:00'"},
        {"NULL", "'backup'", "'Sauvegarde carte — 2 fichiers'", "'{}'", "NULL", "'2025-01-02T00:00:00+01:00'"},
    };
    EXPECT_EQ(test::dump_rows(*db, "reports",
                              {"project_id", "report_type", "title", "content_json", "file_path", "created_at"}),
              expected);
    // Neither NewReport sets an id, yet both rows get distinct ones.
    const auto ids = test::dump_rows(*db, "reports", {"id"});
    EXPECT_NE(ids[0][0], ids[1][0]) << "each report has an id of its own";
}

TEST(ReportsStore, AFailedInsertGivesTheDatabaseTextAndStoresNothing) {
    auto db = test::catalogue_v4();

    // No project 'absent' exists, so the project foreign key fails.
    const auto inserted = insert_report(
        *db,
        NewReport{
            .project_id = "absent", .report_type = "backup", .title = "t", .content_json = "{}", .created_at = "t"});

    ASSERT_FALSE(inserted.has_value());
    // The message is checked only for the FOREIGN KEY substring, so any wording around it still
    // passes.
    EXPECT_NE(inserted.error().find("FOREIGN KEY"), std::string::npos) << inserted.error();
    EXPECT_EQ(test::count_rows(*db, "reports"), 0);
}

}  // namespace
}  // namespace zv::db
