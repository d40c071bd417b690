/*
 * Tests the dashboard summary built from the catalogue: counts of active projects, cards to watch
 * and pending exports, each active project's delivery status, the recent projects and the list of
 * projects needing attention. Rows go straight into the tables as SQL text built by the helpers,
 * and each test reads the summary back through get_dashboard_summary. The delivery cases show how
 * a status is chosen: the latest report gives the verdict, and operations started or finished
 * after it can make it stale, checking or failed. The last test shows that a failure in any part
 * returns an error and no summary.
 */
#include "operation_fixture.hpp"

#include "commands/dashboard.hpp"
#include "json/record.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::commands {
namespace {

using ::testing::ElementsAre;

// The instant of every verdict report. kBefore and kAfter sit one day on either side of it.
constexpr const char* kReportTime = "2024-05-01T10:00:00+00:00";

// The counter of each stored delivery status.
constexpr std::pair<std::string_view, std::int64_t records::DeliveryCounts::*> kCounters[] = {
    {"never_checked", &records::DeliveryCounts::never_checked},
    {"non_conformant", &records::DeliveryCounts::non_conformant},
    {"partial", &records::DeliveryCounts::partial},
    {"stale", &records::DeliveryCounts::stale},
    {"failed", &records::DeliveryCounts::failed},
    {"conformant", &records::DeliveryCounts::conformant},
    {"unknown", &records::DeliveryCounts::unknown},
    {"checking", &records::DeliveryCounts::checking},
};

// The counts of one active project in the given status: one there, nothing elsewhere.
records::DeliveryCounts counted_once(std::string_view status) {
    // Starts from all-zero counts, so comparing with the computed deliveries also checks that no
    // other status was counted.
    records::DeliveryCounts counts;
    for (const auto& [name, counter] : kCounters) {
        // Sets the one counter whose status name matches. An unknown name leaves every counter at
        // 0.
        if (name == status) counts.*counter = 1;
    }
    return counts;
}

// Builds one INSERT for project 'p', placing each argument inside single quotes as given.
std::string report(const char* id, const char* created_at, const char* content) {
    return std::string("INSERT INTO reports(id,project_id,report_type,title,content_json,created_at) VALUES ('") + id +
           "','p','delivery_check','t','" + content + "','" + created_at + "');";
}

// A report whose content has the given conformity and a qualified first item, which is the shape
// read as a real verdict.
std::string verdict(const char* id, const char* conformity) {
    return report(
        id, kReportTime,
        (std::string(R"({"conformity":")") + conformity + R"(","items":[{"qualification":"qualified"}]})").c_str());
}

// Inserts one operation of project 'p' in module 'm'. The finished time and the summary are
// optional.
std::string operation(const char* id, const char* type, const char* status, const char* started, const char* finished,
                      const char* summary = nullptr) {
    // Absent text becomes SQL NULL, used for an unfinished operation or one without a summary.
    auto quoted = [](const char* text) { return text ? "'" + std::string(text) + "'" : std::string("NULL"); };
    return std::string(
               "INSERT INTO operations(id,project_id,module_name,operation_type,status,started_at,finished_at,"
               "summary_json) VALUES ('") +
           id + "','p','m','" + type + "','" + status + "','" + started + "'," + quoted(finished) + "," +
           quoted(summary) + ");";
}

constexpr const char* kBefore = "2024-04-30T10:00:00+00:00";
constexpr const char* kAfter = "2024-05-02T10:00:00+00:00";

class Dashboard : public ::testing::Test {
protected:
    // Clears projects so only rows written by each test are counted.
    Dashboard() { app_.exec("DELETE FROM projects"); }

    records::DashboardSummary summary() {
        auto computed = get_dashboard_summary(app_.state);
        // A failed summary throws, so tests that expect success need no error check of their own.
        if (!computed) throw std::runtime_error(computed.error());
        return *computed;
    }

    test::Application app_;
};

TEST_F(Dashboard, AnEmptyCatalogueGivesZeros) {
    const auto empty = summary();
    // Every count is 0 and both lists are empty. The JSON below fixes the key names and the order
    // of the delivery counters.
    EXPECT_EQ(empty, records::DashboardSummary{});
    EXPECT_EQ(json::write_record(empty),
              R"({"activeProjects":0,"cardsToWatch":0,"pendingExports":0,"deliveries":{"neverChecked":0,)"
              R"("nonConformant":0,"partial":0,"stale":0,"failed":0,"conformant":0,"unknown":0,"checking":0},)"
              R"("recentProjects":[],"deliveryAttention":[]})");
}

// Verdict texts map to statuses, and any other verdict, unreadable content, or a first item
// without qualification gives unknown. A backup, sort or export started or finished after the
// report makes it stale; gallery and testimonial exports do not. A scan leaves the verdict
// standing only when its summary shows no change and a complete walk. A later check_delivery
// overrides the verdict while queued, running, interrupted or cancelled, but a done or earlier one
// does not.
TEST_F(Dashboard, DeliveryStatusOfOneProjectFromItsReportsAndOperations) {
    const struct {
        const char* what;
        std::string rows;
        const char* status;
        // The report the project should be shown with, absent when no report row exists.
        std::optional<std::string> report_id;
    } cases[] = {
        {"no report, no check", "", "never_checked", std::nullopt},
        {"conforme", verdict("r", "conforme"), "conformant", "r"},
        {"partiel", verdict("r", "partiel"), "partial", "r"},
        {"non_conforme", verdict("r", "non_conforme"), "non_conformant", "r"},
        {"another verdict", verdict("r", "bizarre"), "unknown", "r"},
        {"content not JSON", report("r", kReportTime, "pas du json"), "unknown", "r"},
        {"first item without qualification", report("r", kReportTime, R"({"conformity":"conforme","items":[{}]})"),
         "unknown", "r"},
        {"no item", report("r", kReportTime, R"({"conformity":"conforme","items":[]})"), "unknown", "r"},
        {"backup after the report", verdict("r", "conforme") + operation("o", "run_backup", "done", kAfter, kAfter),
         "stale", "r"},
        {"failed sort after the report",
         verdict("r", "conforme") + operation("o", "apply_media_sort", "error", kBefore, kAfter), "stale", "r"},
        {"export still running, started after",
         verdict("r", "conforme") + operation("o", "export_selection", "running", kAfter, nullptr), "stale", "r"},
        {"backup before the report", verdict("r", "conforme") + operation("o", "run_backup", "done", kBefore, kBefore),
         "conformant", "r"},
        {"gallery report after a partial one",
         verdict("r", "partiel") + operation("o", "export_gallery_report", "done", kAfter, kAfter) +
             operation("o2", "export_testimonial", "done", kAfter, kAfter),
         "partial", "r"},
        {"scan that changed nothing",
         verdict("r", "conforme") + operation("o", "scan_media_folder", "done", kAfter, kAfter,
                                              R"({"inserted":0,"updated":0,"missing":0,"complete":true})"),
         "conformant", "r"},
        {"incomplete scan",
         verdict("r", "conforme") + operation("o", "scan_media_folder", "partial", kAfter, kAfter,
                                              R"({"inserted":0,"updated":0,"missing":0,"complete":false})"),
         "stale", "r"},
        {"scan without summary", verdict("r", "conforme") + operation("o", "scan", "done", kAfter, kAfter), "stale",
         "r"},
        {"check queued after the report",
         verdict("r", "non_conforme") + operation("o", "check_delivery", "queued", kAfter, nullptr), "checking", "r"},
        {"check interrupted after the report",
         verdict("r", "conforme") + operation("o", "check_delivery", "interrupted", kAfter, kAfter), "failed", "r"},
        {"check done without a newer report",
         verdict("r", "partiel") + operation("o", "check_delivery", "done", kAfter, kAfter), "partial", "r"},
        {"failed check before the report",
         verdict("r", "conforme") + operation("o", "check_delivery", "error", kBefore, kBefore), "conformant", "r"},
        {"latest check decides",
         operation("o1", "check_delivery", "running", kBefore, nullptr) +
             operation("o2", "check_delivery", "cancelled", kAfter, kAfter),
         "failed", std::nullopt},
        {"running check, no report", operation("o", "check_delivery", "running", kAfter, nullptr), "checking",
         std::nullopt},
        {"done check, no report", operation("o", "check_delivery", "done", kAfter, kAfter), "never_checked",
         std::nullopt},
        // 11:30 at +02:00 is 09:30 UTC: earlier than r-a although its text sorts after.
        {"latest report by instant",
         report("r-a", kReportTime, R"({"conformity":"non_conforme","items":[{"qualification":"x"}]})") +
             report("r-b", "2024-05-01T11:30:00+02:00", R"({"conformity":"conforme","items":[{"qualification":"x"}]})"),
         "non_conformant", "r-a"},
        {"same instant, greater id", verdict("r-1", "partiel") + verdict("r-2", "conforme"), "conformant", "r-2"},
    };
    // Each case starts from empty tables and one active project, so exactly one delivery counter
    // reaches 1.
    for (const auto& c : cases) {
        app_.exec(
            "DELETE FROM operations; DELETE FROM reports; DELETE FROM projects;"
            "INSERT INTO projects(id,name,couple_name,created_at,updated_at,status) VALUES "
            "('p','MARIAGE_A','A','2024-01-01T10:00:00+00:00','x','active');" +
            c.rows);
        const auto computed = summary();
        EXPECT_EQ(computed.active_projects, 1) << c.what;
        EXPECT_EQ(computed.deliveries, counted_once(c.status))
            << c.what << ": " << json::write_record(computed.deliveries);
        // A conformant project is counted but kept off the attention list. Every other status puts
        // it there once.
        if (std::string_view(c.status) == "conformant") {
            EXPECT_TRUE(computed.delivery_attention.empty()) << c.what;
            continue;
        }
        // Stops this case before front() is read if the list does not hold exactly one entry.
        ASSERT_EQ(computed.delivery_attention.size(), 1u) << c.what;
        const auto& item = computed.delivery_attention.front();
        EXPECT_EQ(item.status, c.status) << c.what;
        EXPECT_EQ(item.report_id, c.report_id) << c.what;
        // A check time is present exactly when a report was chosen.
        EXPECT_EQ(item.checked_at.has_value(), c.report_id.has_value()) << c.what;
    }
}

TEST_F(Dashboard, CardsExportsAndRecentProjects) {
    // Project b's 11:30 at +02:00 is 09:30 UTC, earlier than a's 10:00 UTC on the same day.
    // Project e is archived.
    app_.exec(R"sql(
        INSERT INTO memory_cards(id,label,status) VALUES ('c1','A','ok'),('c2','B','surveiller'),
            ('c3','C','remplacer'),('c4','D','retiree');
        INSERT INTO projects(id,name,couple_name,location,created_at,updated_at,status) VALUES
            ('a','MARIAGE_A',NULL,NULL,'2024-01-01T10:00:00+00:00','x','active'),
            ('b','MARIAGE_B','','Lyon','2024-01-01T11:30:00+02:00','x','active'),
            ('c','MARIAGE_C','C',NULL,'2024-01-02T10:00:00+00:00','x','active'),
            ('d','MARIAGE_D','D',NULL,'2024-01-03T10:00:00+00:00','x','active'),
            ('e','MARIAGE_E','E',NULL,'2024-01-04T10:00:00+00:00','x','archived');
        INSERT INTO operations(id,module_name,operation_type,status,started_at) VALUES
            ('o1','m','export_selection','running','t'),('o2','m','EXPORT_ALBUM','queued','t'),
            ('o3','m','optimize_gallery','queued','t'),('o4','m','extract_raw_previews','running','t'),
            ('o5','m','exporter','running','t'),('o6','m','export_carousel','done','t'),
            ('o7','m','run_backup','running','t');
    )sql");
    const auto computed = summary();
    EXPECT_EQ(computed.cards_to_watch, 2);
    EXPECT_EQ(computed.pending_exports, 4);
    // The archived project e is left out of the active count and of every delivery count.
    EXPECT_EQ(computed.active_projects, 4);
    EXPECT_EQ(computed.deliveries.never_checked, 4);

    std::vector<std::string> recent;
    for (const auto& project : computed.recent_projects) recent.push_back(project.id);
    // Newest first by instant, so a (10:00 UTC) takes third place ahead of b (09:30 UTC).
    EXPECT_THAT(recent, ElementsAre("d", "c", "a")) << "by instant, at most three, active only";
    // Project a's NULL couple name and location read back as empty strings.
    EXPECT_EQ(computed.recent_projects.back().couple_name, "");
    EXPECT_EQ(computed.recent_projects.back().location, "");

    std::vector<std::string> names;
    for (const auto& item : computed.delivery_attention) names.push_back(item.name);
    // All four active projects are never checked and appear in the same order as the recent list.
    // b's empty couple name falls back to its project name, as a's NULL one does.
    EXPECT_THAT(names, ElementsAre("D", "C", "MARIAGE_A", "MARIAGE_B")) << "the project's name stands in for a "
                                                                           "missing or empty couple name";
}

// Twenty-five active projects, created one per day in January.
TEST_F(Dashboard, AttentionListStopsAtTwentyButEveryProjectIsCounted) {
    std::string rows;
    for (int day = 1; day <= 25; ++day) {
        // Pads days below 10 with a zero so every date has the same ISO shape.
        const std::string date = (day < 10 ? "2024-01-0" : "2024-01-") + std::to_string(day);
        rows += "INSERT INTO projects(id,name,created_at,updated_at,status) VALUES ('p" + std::to_string(day) +
                "','n','" + date + "T10:00:00+00:00','x','active');";
    }
    app_.exec(rows);
    const auto computed = summary();
    EXPECT_EQ(computed.active_projects, 25);
    EXPECT_EQ(computed.deliveries.never_checked, 25);
    ASSERT_EQ(computed.delivery_attention.size(), 20u);
    // Newest first, from p25 down to p6. p1 to p5 are counted but not listed.
    EXPECT_EQ(computed.delivery_attention.front().project_id, "p25");
    EXPECT_EQ(computed.delivery_attention.back().project_id, "p6");
}

TEST_F(Dashboard, FailuresReturnNoPartialSummary) {
    // A conformity stored as a number rather than text makes reading the report fail with a column
    // type error.
    app_.exec("INSERT INTO projects(id,name,created_at,updated_at,status) VALUES ('p','n','t','t','active');" +
              report("r", kReportTime, R"({"conformity":3,"items":[{"qualification":"x"}]})"));
    EXPECT_THAT(get_dashboard_summary(app_.state).error(), ::testing::StartsWith("Invalid column type"));

    // Bytes where a recent project holds an optional text: the error names the column as read.
    app_.exec("DELETE FROM reports; UPDATE projects SET location=x'4c796f6e', couple_name='A'");
    // The error gives the failing column's index in the select list and its expression text.
    EXPECT_EQ(get_dashboard_summary(app_.state).error(),
              "Invalid column type Blob at index: 4, name: COALESCE(location,'')");

    // A poisoned catalogue lock is reported with the lock's text instead of any query result.
    test::poison(*app_.state.catalogue);
    EXPECT_EQ(get_dashboard_summary(app_.state).error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::commands
