// The catalogue rows of projects, history operations, follow-ups and testimonials read strictly:
// a number where the row holds text (a catalogue edited by hand or restored from elsewhere, whose
// table does not convert it) fails the whole list instead of passing as text.

#include "commands/followup.hpp"
#include "commands/history.hpp"
#include "commands/projects.hpp"
#include "commands/testimonials.hpp"
#include "db/connection.hpp"
#include "db/error.hpp"
#include "db/statement.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zv::commands {
namespace {

// A row reader with its record dropped: whether the row read, or its error.
using RowRead = std::expected<bool, db::DbError> (*)(const db::Row&);

template <auto Reader>
std::expected<bool, db::DbError> reads(const db::Row& row) {
    auto record = Reader(row);
    if (!record) return std::unexpected(std::move(record.error()));
    return true;
}

// A row kind: its columns in the order its reader takes them, and one row that reads.
struct RowKind {
    std::string_view columns;
    std::string_view good_row;
    RowRead read;
};

const RowKind kProject{
    "id, name, couple_name, event_date, location, event_type, package_name, main_folder, created_at, status",
    "('p1','MARIAGE','A & B','2024-06-01','Lyon','mariage','Or','/m','2024-01-01T10:00:00+01:00','active')",
    reads<read_project_row>};
const RowKind kOperation{"id, module_name, operation_type, status, started_at, finished_at, summary_json",
                         "('o1','tri','sort','done','2024-01-01T10:00:00+00:00',NULL,NULL)",
                         reads<read_project_operation_row>};
const RowKind kFollowup{"id, couple_name, event_date, phone, notes, steps_json, created_at",
                        "('f1','A & B','2024-06-01','0612345678','','{}','2024-01-01T10:00:00+00:00')",
                        reads<read_followup_row>};
const RowKind kTestimonial{"id, author, text, tags_json, photos_json, created_at",
                           "('t1','Léa','Merci','[\"émotion\"]','[]','2024-01-01T10:00:00+00:00')",
                           reads<read_testimonial_row>};

db::Connection memory_db() {
    auto db = db::open_memory_database();
    if (!db) throw std::runtime_error(db::error_text(db.error()));
    return std::move(*db);
}

void exec(sqlite3& db, const std::string& sql) {
    if (sqlite3_exec(&db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(&db));
    }
}

// Reads every row of a table without declared types, where a number stays a number; gives the
// number of rows read or the text of the first error.
std::expected<std::size_t, std::string> read_all(const RowKind& kind, const std::string& rows) {
    auto db = memory_db();
    exec(*db, "CREATE TABLE t (" + std::string(kind.columns) + "); INSERT INTO t VALUES " + rows);
    auto statement = db::Statement::prepare(*db, "SELECT " + std::string(kind.columns) + " FROM t ORDER BY rowid");
    if (!statement) return std::unexpected(db::error_text(statement.error()));
    auto read = db::collect_rows(*statement, kind.read);
    if (!read) return std::unexpected(db::error_text(read.error()));
    return read->size();
}

TEST(CatalogueRowReads, RowsHoldingTextRead) {
    for (const RowKind* kind : {&kProject, &kOperation, &kFollowup, &kTestimonial}) {
        EXPECT_EQ(read_all(*kind, std::string(kind->good_row)), 1u) << kind->columns;
    }
}

struct NumberInText {
    std::string name;
    const RowKind* kind;
    std::string bad_row;  // listed after a good row
    std::string message;
};

class CatalogueRowNumber : public ::testing::TestWithParam<NumberInText> {};

TEST_P(CatalogueRowNumber, FailsTheWholeList) {
    const NumberInText& tested = GetParam();
    const auto read = read_all(*tested.kind, std::string(tested.kind->good_row) + "," + tested.bad_row);
    ASSERT_FALSE(read.has_value()) << "read " << read.value_or(0) << " rows";
    EXPECT_EQ(read.error(), tested.message);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogueRowNumber,
    ::testing::Values(NumberInText{"ProjectName", &kProject, "('p2',42,NULL,NULL,NULL,NULL,NULL,NULL,'t','active')",
                                   "Invalid column type Integer at index: 1, name: name"},
                      NumberInText{"ProjectOptionalPlace", &kProject,
                                   "('p2','M',NULL,NULL,4.5,NULL,NULL,NULL,'t','active')",
                                   "Invalid column type Real at index: 4, name: location"},
                      NumberInText{"ProjectCreationTime", &kProject,
                                   "('p2','M',NULL,NULL,NULL,NULL,NULL,NULL,1717236000,'active')",
                                   "Invalid column type Integer at index: 8, name: created_at"},
                      NumberInText{"OperationType", &kOperation, "('o2','tri',3,'done','t',NULL,NULL)",
                                   "Invalid column type Integer at index: 2, name: operation_type"},
                      NumberInText{"OperationEnd", &kOperation, "('o2','tri','sort','done','t',2460000.5,NULL)",
                                   "Invalid column type Real at index: 5, name: finished_at"},
                      NumberInText{"FollowupPhone", &kFollowup, "('f2','C & D',NULL,612345678,NULL,'{}','t')",
                                   "Invalid column type Integer at index: 3, name: phone"},
                      NumberInText{"FollowupCouple", &kFollowup, "('f2',1.0,NULL,NULL,NULL,'{}','t')",
                                   "Invalid column type Real at index: 1, name: couple_name"},
                      NumberInText{"TestimonialText", &kTestimonial, "('t2','Léa',5,'[]','[]','t')",
                                   "Invalid column type Integer at index: 2, name: text"},
                      NumberInText{"TestimonialTags", &kTestimonial, "('t2','Léa','Merci',0.0,'[]','t')",
                                   "Invalid column type Real at index: 3, name: tags_json"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace zv::commands
