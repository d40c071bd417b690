/*
 * Checks the typed readings of a SQLite row, the helpers that turn a statement's rows into a list
 * or a single value, and execute_statement's checks, all on in-memory databases. Each reading
 * accepts only its own storage class and reports a mismatch with the column's index and name. A
 * list fails whole as soon as one row fails. The MediaFileList fixture builds a version-4
 * catalogue to check list_media_files: its order, how NULLs become values, and its JSON record.
 * The parameterised suite writes one damaged row into a loose table and expects the whole list to
 * fail with that damage's message.
 */
#include "catalogue_fixture.hpp"

#include "db/connection.hpp"
#include "db/media_files.hpp"
#include "db/statement.hpp"
#include "json/record.hpp"

#include <gtest/gtest.h>

namespace zv::db {
namespace {

// Throws with the error text when the open fails, so that tests and the fixture's member
// initialiser can take a plain Connection, which is moved out of the expected.
Connection memory_db() {
    auto db = open_memory_database();
    if (!db) throw std::runtime_error(error_text(db.error()));
    return std::move(*db);
}

// One row holding every storage class, read with every typed reading.
TEST(Row, TypedReadingsAcceptTheirStorageClassOnly) {
    // The last column casts the single byte x'ff' to TEXT, which gives a text value that is not
    // valid UTF-8; index 6 is one past the six result columns.
    auto db = memory_db();
    auto statement =
        Statement::prepare(*db, "SELECT NULL AS n, 7 AS i, 2.0 AS r, 'é' AS t, x'00' AS b, CAST(x'ff' AS TEXT) AS bad");
    ASSERT_TRUE(statement.has_value());
    ASSERT_EQ(statement->step(), Statement::Step::row);
    const Row row = statement->row();

    // text refuses NULL, while optional_text maps that same NULL to nullopt.
    EXPECT_EQ(error_text(row.text(0).error()), "Invalid column type Null at index: 0, name: n");
    EXPECT_EQ(row.optional_text(0).value(), std::nullopt);
    EXPECT_EQ(row.integer(1), 7);
    // flag reads the integer 7 as true, so any nonzero integer counts as set, not just 1.
    EXPECT_EQ(row.flag(1), true);
    EXPECT_EQ(error_text(row.integer(2).error()), "Invalid column type Real at index: 2, name: r");
    // The optional form does not relax the storage class: REAL 2.0 is refused although it is a
    // whole number.
    EXPECT_EQ(error_text(row.optional_integer(2).error()), "Invalid column type Real at index: 2, name: r");
    EXPECT_EQ(row.text(3), "é");
    EXPECT_EQ(error_text(row.integer(3).error()), "Invalid column type Text at index: 3, name: t");
    EXPECT_EQ(error_text(row.optional_text(4).error()), "Invalid column type Blob at index: 4, name: b");
    // flag does not read NULL as false; NULL is a type error like any other class.
    EXPECT_EQ(error_text(row.flag(0).error()), "Invalid column type Null at index: 0, name: n");
    EXPECT_FALSE(row.text(5).has_value()) << "invalid UTF-8 is a conversion error";
    // Past the last column there is no name to report, so the message carries the index only.
    EXPECT_EQ(error_text(row.text(6).error()), "Invalid column index: 6");
}

TEST(Rows, ListIsWholeOrNothing) {
    auto db = memory_db();
    // The third value, 3, is stored as an INTEGER, so the text reading fails there after two good
    // rows.
    test::exec(*db, "CREATE TABLE t (v); INSERT INTO t VALUES ('a'), ('b'), (3), ('d')");

    auto statement = Statement::prepare(*db, "SELECT v FROM t ORDER BY rowid");
    ASSERT_TRUE(statement.has_value());
    const auto listed = collect_rows(*statement, first_column_text);

    // Nothing of the two rows read before the failure is returned; the error names the row's
    // column.
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(error_text(listed.error()), "Invalid column type Integer at index: 0, name: v");

    auto empty = Statement::prepare(*db, "SELECT v FROM t WHERE 0");
    ASSERT_TRUE(empty.has_value());
    // A query without rows gives an empty list, not an error.
    EXPECT_EQ(collect_rows(*empty, first_column_text), std::vector<std::string>());
    // Prepared anew because collect_rows has already stepped `empty` to its end; on no rows
    // query_single_row reports an error where collect_rows gave an empty list.
    auto none = Statement::prepare(*db, "SELECT v FROM t WHERE 0");
    EXPECT_EQ(error_text(query_single_row(*none, first_column_text).error()), "Query returned no rows");
}

TEST(Statement, ParameterCountAndRowsOfAnExecuteAreErrors) {
    auto db = memory_db();
    test::exec(*db, "CREATE TABLE t (a, b)");

    // One value for two placeholders is refused before anything runs; the message gives both
    // counts.
    EXPECT_EQ(error_text(execute_statement(*db, "INSERT INTO t VALUES (?1, ?2)", "x").error()),
              "Wrong number of parameters passed to query. Got 1, needed 2");
    // Rows coming back from an execute are an error, even from a statement that changes nothing.
    EXPECT_EQ(error_text(execute_statement(*db, "SELECT 1").error()),
              "Execute returned results - did you mean to call query?");
    // An empty string_view binds as empty text and nullopt as NULL, as the dump's SQL literals ''
    // and NULL show; the 1 is the one changed row.
    EXPECT_EQ(execute_statement(*db, "INSERT INTO t VALUES (?1, ?2)", std::string_view(), std::nullopt), 1);
    EXPECT_EQ(test::dump_rows(*db, "t", {"a", "b"}), (test::Rows{{"''", "NULL"}}));
}

class MediaFileList : public ::testing::Test {
protected:
    MediaFileList() : db_(memory_db()) {
        // m2 leaves every optional column NULL and has missing=1; m3 belongs to p2 and must stay
        // out of p1's list.
        test::build_catalogue_at_version(*db_, 4);
        test::exec(*db_, R"sql(
            INSERT INTO projects(id,name,created_at,updated_at,status) VALUES ('p1','A','t','t','active'),
                                                                            ('p2','B','t','t','active');
            INSERT INTO media_files(id,project_id,file_path,file_name,extension,media_type,size_bytes,status,missing,
                                    checksum,modified_ns,scan_root,created_at)
            VALUES ('m1','p1','/r/a.jpg','a.jpg','JPG','photo',2048,'imported',0,'ab','1718452800000000000','/r','t'),
                   ('m2','p1','/r/B.jpg','B.jpg',NULL,NULL,NULL,NULL,1,NULL,NULL,NULL,'t'),
                   ('m3','p2','/r/c.jpg','c.jpg','JPG','photo',1,'imported',0,NULL,NULL,NULL,'t');
        )sql");
    }

    Connection db_;
};

TEST_F(MediaFileList, ListsTheProjectsFilesByPathBytesWithEmptyValuesForNull) {
    const auto files = list_media_files(*db_, "p1");

    ASSERT_TRUE(files.has_value()) << files.error();
    // m2 comes first because paths sort by bytes: 'B' (0x42) is below 'a' (0x61). NULL text
    // becomes "", NULL size becomes 0 and missing 1 becomes true. checksum, modified_ns and
    // scan_root stay nullopt.
    EXPECT_EQ(
        *files,
        (std::vector<MediaFile>{
            {"m2", "/r/B.jpg", "B.jpg", "", "", 0, "", true, std::nullopt, std::nullopt, std::nullopt},
            {"m1", "/r/a.jpg", "a.jpg", "JPG", "photo", 2048, "imported", false, "ab", "1718452800000000000", "/r"},
        }));
    // Optional fields are written as null, while columns read as "" stay empty strings; keys are
    // camelCase.
    EXPECT_EQ(json::write_record((*files)[0]),
              R"({"id":"m2","filePath":"/r/B.jpg","fileName":"B.jpg","extension":"","mediaType":"","sizeBytes":0,)"
              R"("status":"","missing":true,"checksum":null,"modifiedNs":null,"scanRoot":null})");
    // An unknown project gives an empty list rather than an error.
    EXPECT_EQ(list_media_files(*db_, "unknown"), std::vector<MediaFile>());
}

// One damaged-row case: the test's name suffix, the SQL value tuple of the row, and the error text
// expected from the list.
struct RowDamage {
    std::string name;
    std::string second_row;  // values of the second row of an otherwise good list
    std::string message;
};

class MediaFileRowDamage : public ::testing::TestWithParam<RowDamage> {};

// A table without the schema's NOT NULL clauses, so that the damage can be written at all.
TEST_P(MediaFileRowDamage, FailsTheWholeList) {
    auto db = memory_db();
    // Columns without types or NOT NULL keep whatever storage class is written; the first row is
    // valid, so only the second can fail the list.
    test::exec(*db,
               "CREATE TABLE media_files (id, project_id, file_path, file_name, extension, media_type, size_bytes, "
               "status, missing, checksum, modified_ns, scan_root); "
               "INSERT INTO media_files VALUES ('m1','p1','/a','a.jpg',NULL,NULL,NULL,NULL,0,NULL,NULL,NULL); "
               "INSERT INTO media_files VALUES " +
                   GetParam().second_row);

    const auto files = list_media_files(*db, "p1");

    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error(), GetParam().message);
}

// The indexes in the messages count the result columns of list_media_files (id, file_path,
// file_name, …), not the table's columns, so file_name is 2 and checksum is 8. A negative size is
// a range failure, and its message has another form without a column name.
INSTANTIATE_TEST_SUITE_P(
    Rows, MediaFileRowDamage,
    ::testing::Values(RowDamage{"NullName", "('m2','p1','/b',NULL,NULL,NULL,NULL,NULL,0,NULL,NULL,NULL)",
                                "Invalid column type Null at index: 2, name: file_name"},
                      RowDamage{"RealSize", "('m2','p1','/b','b',NULL,NULL,2048.5,NULL,0,NULL,NULL,NULL)",
                                "Invalid column type Real at index: 5, name: size_bytes"},
                      RowDamage{"NegativeSize", "('m2','p1','/b','b',NULL,NULL,-1,NULL,0,NULL,NULL,NULL)",
                                "Integer -1 out of range at index 5"},
                      RowDamage{"NullMissing", "('m2','p1','/b','b',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)",
                                "Invalid column type Null at index: 7, name: missing"},
                      RowDamage{"NumericChecksum", "('m2','p1','/b','b',NULL,NULL,NULL,NULL,0,12,NULL,NULL)",
                                "Invalid column type Integer at index: 8, name: checksum"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace zv::db
