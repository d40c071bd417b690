/*
 * These tests drive the media-sort and duplicate-quarantine commands from end to end. Each call
 * starts as a managed operation, runs in the background until its end event arrives, and is then
 * read back as the stored operation row: its status, error message, summary JSON, module and type,
 * and log path. The fixture numbers its requests so each run gets its own request id. plan() wraps
 * plan_media_sort so a test can get a plan id to pass to apply_media_sort. A plan is used up by
 * any apply call that gets past the mode check, including one refused for its project.
 */
#include "commands/duplicates.hpp"
#include "commands/media_sort.hpp"

#include "app/command_table.hpp"
#include "commands/operations.hpp"
#include "core/quarantine.hpp"
#include "operation_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using json::Value;

class SortCommands : public ::testing::Test {
protected:
    // The whole road: started as a managed operation, run in the background, stored.
    db::ManagedOperation run(std::string_view command, const Value& args, std::optional<std::string> project) {
        // The pre-increment gives req-1, req-2 and so on, so no two runs in one test share a
        // request id.
        return test::run_managed_to_end(app_, ends_, "req-" + std::to_string(++requests_), command, args,
                                        std::move(project));
    }
    static Value result(const db::ManagedOperation& operation) {
        // An operation that stored no summary parses as a null Value instead of leaving an empty
        // optional.
        return Value::parse(operation.summary_json.value_or("null"));
    }
    std::string plan(std::optional<std::string> project) {
        const auto operation = run(
            "plan_media_sort", Value{{"source", (app_.dir / "cartes").string()}, {"dest", (app_.dir / "tri").string()}},
            std::move(project));
        // A failed plan shows its stored error message instead of a bare status mismatch.
        EXPECT_EQ(operation.status, "done") << operation.error_message.value_or("");
        // With no stored summary this returns an empty id, so a later apply is refused as a
        // missing plan.
        return operation.summary_json ? result(operation).at("planId").get<std::string>() : std::string();
    }

    test::Application app_;
    // This is built from app_.events, and members are constructed in declaration order, so app_
    // must stay declared above it.
    test::OperationEnds ends_{app_.events};
    int requests_ = 0;
};

// The order of calls matters: the wrong mode leaves the plan alive, and the refused project then
// uses it up.
TEST_F(SortCommands, APlanIsAppliedOnceInItsProjectAndRecordedOnTheOperation) {
    app_.dir.write("cartes/IMG_0001.JPG", "one");
    app_.dir.write("cartes/MVI_0002.MP4", "two");

    const std::string first = plan("p1");
    const auto wrong_mode = run("apply_media_sort", Value{{"planId", first}, {"mode", "Move"}}, "p1");
    // Modes are matched exactly, so "Move" is refused. The plan survives, because the next call
    // still reaches the project check.
    EXPECT_EQ(wrong_mode.error_message, std::string(kUnknownSortMode));
    const auto other_project = run("apply_media_sort", Value{{"planId", first}, {"mode", "move"}}, "p2");
    EXPECT_EQ(other_project.error_message, std::string(kSortProjectChanged));
    const auto again = run("apply_media_sort", Value{{"planId", first}, {"mode", "move"}}, "p1");
    EXPECT_EQ(again.error_message, std::string(core::kSortPlanMissing)) << "consumed by the refused project";
    // The source picture is still in place, so none of the refused applies moved anything.
    EXPECT_TRUE(fs::exists(app_.dir / "cartes/IMG_0001.JPG"));

    // A new plan is needed because the first one was used up by the refused project.
    const std::string second = plan("p1");
    const auto applied = run("apply_media_sort", Value{{"planId", second}, {"mode", "move"}}, "p1");
    ASSERT_EQ(applied.status, "done") << applied.error_message.value_or("");
    EXPECT_EQ(zv::test::read_file(app_.dir / "tri/PHOTOS_JPG/IMG_0001.JPG"), "one");
    EXPECT_EQ(zv::test::read_file(app_.dir / "tri/VIDEOS/MVI_0002.MP4"), "two");
    EXPECT_EQ(app_.quoted("SELECT module_name || '/' || operation_type FROM operations WHERE id='" + applied.id + "'"),
              "'wedding_media_sorter/apply_media_sort'");
    // The journal path in the summary must match the operation's log_path and exist on disk.
    const std::string journal = result(applied).at("journalPath").get<std::string>();
    EXPECT_EQ(app_.quoted("SELECT log_path FROM operations WHERE id='" + applied.id + "'"), "'" + journal + "'");
    EXPECT_TRUE(fs::exists(journal));
    // The sort summary recorded on the operation, keys in alphabetical order.
    core::SortPlan simulated;
    simulated.plan_id = "id";
    simulated.source_root = "s";
    simulated.dest_root = "d";
    core::SortReport report;
    // The mode is set, but the expected JSON has no mode key: only the roots, the plan id and the
    // three counts are written.
    report.mode = "move";
    report.total = 2;
    report.done = 1;
    report.failed = 1;
    EXPECT_EQ(sort_summary_json(simulated, report),
              R"({"dest":"d","done":1,"failed":1,"planId":"id","source":"s","total":2})");

    // A successful apply also uses up its plan, so a second apply of the same id finds nothing.
    const auto twice = run("apply_media_sort", Value{{"planId", second}, {"mode", "move"}}, "p1");
    EXPECT_EQ(twice.error_message, std::string(core::kSortPlanMissing));
}

TEST_F(SortCommands, ASortWithAFailedFileEndsPartial) {
    app_.dir.write("cartes/IMG_0001.JPG", "one");
    app_.dir.write("cartes/IMG_0002.JPG", "two");
    const std::string id = plan(std::nullopt);
    // The second picture is rewritten after planning, so its copy fails while the first picture
    // still copies. The run therefore ends partial with one failure instead of failing outright.
    app_.dir.write("cartes/IMG_0002.JPG", "edited since");
    const auto applied = run("apply_media_sort", Value{{"planId", id}, {"mode", "copy"}}, std::nullopt);
    EXPECT_EQ(applied.status, "partial");
    EXPECT_EQ(result(applied).at("failed"), 1);
    // A destination nested inside the source is refused as DEST_EQUALS_SOURCE, even though the two
    // paths differ.
    const auto refused = run(
        "plan_media_sort",
        Value{{"source", (app_.dir / "cartes").string()}, {"dest", (app_.dir / "cartes/tri").string()}}, std::nullopt);
    EXPECT_EQ(refused.error_message, "Simulation impossible : DEST_EQUALS_SOURCE");
}

TEST_F(SortCommands, QuarantineAndRestoreAreRecordedWithTheirJournals) {
    // Two files with the same content give one group with one redundant copy.
    app_.dir.write("source/a.jpg", "same");
    app_.dir.write("source/b/a.jpg", "same");
    const auto found = run("find_duplicates", Value{{"folder", (app_.dir / "source").string()}}, "p1");
    ASSERT_EQ(found.status, "done") << found.error_message.value_or("");
    EXPECT_EQ(result(found).at("redundantFiles"), 1);
    const auto missing = run("find_duplicates", Value{{"folder", (app_.dir / "absent").string()}}, "p1");
    EXPECT_EQ(missing.error_message, std::string(kChosenFolderMissing));

    const auto none = run("quarantine_duplicates",
                          Value{{"sourceFolder", (app_.dir / "source").string()},
                                {"files", Value::array()},
                                {"quarantineDir", (app_.dir / "q").string()}},
                          "p1");
    EXPECT_EQ(none.error_message, std::string(kNothingSelected));
    // Selecting every copy of a group is refused, because one copy must stay in the source.
    const auto every = run(
        "quarantine_duplicates",
        Value{{"sourceFolder", (app_.dir / "source").string()},
              {"files", Value::array({(app_.dir / "source/a.jpg").string(), (app_.dir / "source/b/a.jpg").string()})},
              {"quarantineDir", (app_.dir / "q").string()}},
        "p1");
    EXPECT_EQ(every.error_message, "Quarantaine impossible : " + std::string(core::kKeepOneCopy));

    const auto moved = run("quarantine_duplicates",
                           Value{{"sourceFolder", (app_.dir / "source").string()},
                                 {"files", Value::array({(app_.dir / "source/b/a.jpg").string()})},
                                 {"quarantineDir", (app_.dir / "q").string()}},
                           "p1");
    ASSERT_EQ(moved.status, "done") << moved.error_message.value_or("");
    const std::string session = result(moved).at("quarantineDir").get<std::string>();
    // The quarantine operation's log is the session's metadata/journal.jsonl, under the directory
    // that the summary returns.
    EXPECT_EQ(app_.quoted("SELECT module_name || '/' || operation_type || ' ' || log_path FROM operations WHERE id='" +
                          moved.id + "'"),
              "'media_duplicate_finder/quarantine_duplicates " + session + "/metadata/journal.jsonl'");
    EXPECT_FALSE(fs::exists(app_.dir / "source/b/a.jpg"));

    const Value session_args{{"sessionDir", session}, {"sourceFolder", (app_.dir / "source").string()}};
    // The preview marks the quarantined file as ready before the restore puts it back at its old
    // path.
    const auto previewed = run("preview_quarantine_restore", session_args, "p1");
    ASSERT_EQ(previewed.status, "done") << previewed.error_message.value_or("");
    EXPECT_EQ(result(previewed).at("items").at(0).at("status"), "ready");

    const auto restored = run("restore_quarantine", session_args, "p1");
    ASSERT_EQ(restored.status, "done") << restored.error_message.value_or("");
    EXPECT_EQ(zv::test::read_file(app_.dir / "source/b/a.jpg"), "same");
    EXPECT_EQ(app_.quoted("SELECT module_name || '/' || operation_type FROM operations WHERE id='" + restored.id + "'"),
              "'media_duplicate_finder/restore_quarantine'");
    EXPECT_EQ(app_.quoted("SELECT log_path FROM operations WHERE id='" + restored.id + "'"),
              "'" + result(restored).at("journalPath").get<std::string>() + "'");

    // Once the session journal is deleted, even the preview is refused.
    fs::remove(fs::path(session) / "metadata/journal.jsonl");
    const auto lost = run("preview_quarantine_restore", session_args, "p1");
    EXPECT_EQ(lost.error_message, std::string(kSessionJournalAbsent));
}

}  // namespace
}  // namespace zv::commands
