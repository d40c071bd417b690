/*
 * Exercises paging and single lookups of a project's operations and reports, reading rows that the
 * tests insert directly into the database. operations_of_p1 builds the SQL for a run of operations
 * whose start times increase with their ids. The fixture's operations helper throws on any error
 * so each case can read the page. The tests cover the page size cap and next offsets, ordering by
 * real instant, scoping to one project, the fields a list leaves out, and the errors from a bad
 * column or a poisoned lock.
 */
#include "operation_fixture.hpp"

#include "commands/history.hpp"
#include "json/record.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zv::commands {
namespace {

using ::testing::ElementsAre;

// Operations "op-00" ... of project p1, one minute apart, the later the greater.
std::string operations_of_p1(int count) {
    // Row i gets id "op-%02d" and starts i/60 hours and i%60 minutes after midnight; for example i
    // = 50 gives op-50 at 00:50, so a greater id is always a later start for counts up to 100.
    std::string rows;
    for (int i = 0; i < count; ++i) {
        char id[16];
        char started[40];
        std::snprintf(id, sizeof id, "op-%02d", i);
        std::snprintf(started, sizeof started, "2024-06-01T%02d:%02d:00+00:00", i / 60, i % 60);
        rows += std::string(
                    "INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at) VALUES ('") +
                id + "','p1','m','t','done','" + started + "');";
    }
    return rows;
}

class History : public ::testing::Test {
protected:
    records::ProjectOperationPage operations(std::optional<std::uint32_t> limit, std::optional<std::uint32_t> offset,
                                             std::string_view project = "p1") {
        auto page = list_project_operations_locked(app_.state, project, limit, offset);
        if (!page) throw std::runtime_error(page.error());
        return *page;
    }

    test::Application app_;
};

// Cases, in order: the default page is 50, op-50 first, and the next offset is 50; offset 50
// leaves only op-00; limit 0 is raised to 1; limit 200 is capped to 50, so offset 1 takes op-49
// down to op-00 with nothing after; limit 10 at offset 40 starts at op-10 and points to 50; an
// offset at or far past the end gives an empty page with no next offset.
TEST_F(History, PagesOfAtMostFiftyNewestFirst) {
    app_.exec(operations_of_p1(51));
    const struct {
        std::optional<std::uint32_t> limit;
        std::optional<std::uint32_t> offset;
        std::size_t items;
        const char* first;
        std::optional<std::uint32_t> next;
    } cases[] = {
        {std::nullopt, std::nullopt, 50, "op-50", 50},
        {std::nullopt, 50, 1, "op-00", std::nullopt},
        {0, std::nullopt, 1, "op-50", 1},
        {200, 1, 50, "op-49", std::nullopt},
        {10, 40, 10, "op-10", 50},
        {7, 51, 0, nullptr, std::nullopt},
        {7, 4000000000u, 0, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto page = operations(c.limit, c.offset);
        // The message shows limit/offset, with 99 standing for an absent value.
        ASSERT_EQ(page.items.size(), c.items) << c.limit.value_or(99) << "/" << c.offset.value_or(99);
        if (c.first != nullptr) {
            EXPECT_EQ(page.items.front().id, c.first);
        }
        EXPECT_EQ(page.next_offset, c.next) << c.limit.value_or(99) << "/" << c.offset.value_or(99);
    }

    app_.exec("DELETE FROM operations WHERE id='op-00'");
    // With exactly 50 rows the page is full yet has no next offset, so a next offset needs a row
    // beyond the page, not just a full page.
    EXPECT_EQ(operations(std::nullopt, std::nullopt).next_offset, std::nullopt) << "exactly one full page";
    EXPECT_TRUE(operations(std::nullopt, std::nullopt, "p2").items.empty());
}

// Ordering compares instants, not text: c at 11:30+02:00 is 09:30 UTC, so it comes after a and b
// at 10:00; a and b tie and the greater id, b, comes first; the unparseable date d comes last; f
// has no project and is left out.
TEST_F(History, OrderedByInstantThenByGreaterId) {
    app_.exec(R"sql(
        INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at) VALUES
            ('a','p1','m','t','done','2024-06-01T10:00:00+00:00'),
            ('b','p1','m','t','done','2024-06-01T10:00:00+00:00'),
            ('c','p1','m','t','done','2024-06-01T11:30:00+02:00'),
            ('d','p1','m','t','done','pas une date'),
            ('e','p1','m','t','done','2024-06-01T10:30:00+00:00'),
            ('f',NULL,'m','t','done','2030-01-01T00:00:00+00:00');
    )sql");
    std::vector<std::string> ids;
    for (const auto& operation : operations(std::nullopt, std::nullopt).items) ids.push_back(operation.id);
    EXPECT_THAT(ids, ElementsAre("e", "b", "a", "c", "d"));
}

// Only o1 belongs to p1, so the list has one item, and list items never carry summary_json; the
// detail nests the summary inside operation and adds parameters, error and log path beside it.
TEST_F(History, AnEntryIsOpenedWithItsLongTextsOnlyInItsProject) {
    app_.exec(R"sql(
        INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at,finished_at,summary_json,
                               parameters_json,error_message,log_path) VALUES
            ('o1','p1','secure_card_backup','run_backup','partial','2024-06-01T10:00:00+00:00',
             '2024-06-01T10:05:00+00:00','{"failed":1}','{"source":"/a"}','une erreur','/j/journal.jsonl'),
            ('o2','p2','m','t','done','2024-06-01T10:00:00+00:00',NULL,NULL,NULL,NULL,NULL),
            ('o3',NULL,'m','t','done','2024-06-01T10:00:00+00:00',NULL,NULL,NULL,NULL,NULL);
    )sql");
    const auto page = operations(std::nullopt, std::nullopt);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items.front().summary_json, std::nullopt) << "a list never carries the summary";

    const auto detail = get_project_operation_locked(app_.state, "p1", "o1");
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(json::write_record(*detail),
              R"({"operation":{"id":"o1","moduleName":"secure_card_backup","operationType":"run_backup",)"
              R"("status":"partial","startedAt":"2024-06-01T10:00:00+00:00","finishedAt":"2024-06-01T10:05:00+00:00",)"
              R"("summaryJson":"{\"failed\":1}"},"parametersJson":"{\"source\":\"/a\"}","errorMessage":"une erreur",)"
              R"("logPath":"/j/journal.jsonl"})");
    // Another project's operation, a projectless one and an unknown id all give the same not-found
    // text, so a lookup never reveals rows outside the project.
    for (const auto& [project, id] : {std::pair{"p1", "o2"}, {"p1", "o3"}, {"p1", "absent"}, {"p2", "o1"}}) {
        EXPECT_EQ(get_project_operation_locked(app_.state, project, id).error(), "Opération introuvable dans ce projet")
            << project << " " << id;
    }
}

// Reports follow the same rules: limit 1 returns the newest, r2, with nextOffset 1; list items
// omit content_json; a detail carries content_json, and a NULL file_path reads as nullopt.
TEST_F(History, ReportsArePagedAndOpenedTheSameWay) {
    app_.exec(R"sql(
        INSERT INTO reports(id,project_id,report_type,title,content_json,file_path,created_at) VALUES
            ('r1','p1','backup','Sauvegarde','{"safe":3}',NULL,'2024-06-01T10:00:00+00:00'),
            ('r2','p1','project_creation','Création','{}','/p/09_RAPPORTS/rapport_creation.json','2024-06-02T10:00:00+00:00'),
            ('r3','p2','backup','Autre','{}',NULL,'2024-06-03T10:00:00+00:00');
    )sql");
    const auto page = list_project_reports_locked(app_.state, "p1", 1, std::nullopt);
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(json::write_record(*page),
              R"({"items":[{"id":"r2","reportType":"project_creation","title":"Création",)"
              R"("filePath":"/p/09_RAPPORTS/rapport_creation.json","createdAt":"2024-06-02T10:00:00+00:00"}],)"
              R"("nextOffset":1})");

    const auto detail = get_project_report_locked(app_.state, "p1", "r1");
    ASSERT_TRUE(detail) << detail.error();
    EXPECT_EQ(detail->report.file_path, std::nullopt);
    EXPECT_EQ(detail->content_json, R"({"safe":3})");
    // r3 exists but belongs to p2, so it is not found from p1.
    EXPECT_EQ(get_project_report_locked(app_.state, "p1", "r3").error(), "Rapport introuvable dans ce projet");
}

TEST_F(History, FailuresOfListsAndLookups) {
    // A blob in operation_type makes reading the list fail with the column type error. A lookup of
    // that same row answers not found instead.
    app_.exec(
        "INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at) VALUES "
        "('bad','p1','m',x'01','done','t')");
    EXPECT_THAT(list_project_operations_locked(app_.state, "p1", std::nullopt, std::nullopt).error(),
                ::testing::StartsWith("Invalid column type"));
    EXPECT_EQ(get_project_operation_locked(app_.state, "p1", "bad").error(), "Opération introuvable dans ce projet");

    // After the catalogue lock is poisoned, both report calls fail with the lock's text.
    test::poison(*app_.state.catalogue);
    EXPECT_EQ(list_project_reports_locked(app_.state, "p1", std::nullopt, std::nullopt).error(),
              "poisoned lock: another task failed inside");
    EXPECT_EQ(get_project_report_locked(app_.state, "p1", "r1").error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::commands
