/*
 * Exercises the sorter in three stages. build_sort_plan walks a source tree and computes, without
 * writing anything, each file's category, a target name free of clashes and a content checksum.
 * SortPlanRegistry keeps built plans for a bounded time and in bounded number, and each can be
 * taken once. execute_sort_plan copies or moves each action, rechecks the source against the
 * planned checksum, journals intents and outcomes and reports progress. The execution tests build
 * a plan from a fixed three-file tree, then change the disk between simulation and execution to
 * see how each action is refused.
 */
#include "core/core_fixtures.hpp"
#include "core/media_sort.hpp"

#include "core/checksum.hpp"
#include "core/file_ops.hpp"
#include "core/safe_copy.hpp"
#include "core/file_fixtures.hpp"
#include "core/journal.hpp"
#include "json/record.hpp"
#include "records/journal_event.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;

// Parses every journal line into an event; an unparsable line fails the test but is skipped so the
// remaining lines can still be compared.
std::vector<records::JournalEvent> journal_lines(const fs::path& journal) {
    std::vector<records::JournalEvent> lines;
    std::istringstream in(test::read_file(journal));
    for (std::string line; std::getline(in, line);) {
        auto event = records::read_journal_event(line);
        EXPECT_TRUE(event.has_value()) << line;
        if (event) {
            lines.push_back(std::move(*event));
        }
    }
    return lines;
}

// Keeps only each event's state, in journal order, so tests can compare the sequence of intents
// and outcomes.
std::vector<std::string> states_of(const std::vector<records::JournalEvent>& lines) {
    std::vector<std::string> states;
    for (const auto& line : lines) {
        states.push_back(line.state);
    }
    return states;
}

// ---- the plan ---------------------------------------------------------------------------------

TEST(BuildSortPlan, GivesEachFileItsFolderAFreeNameAndItsChecksum) {
    // Three sources share one name in two letter cases, and the destination already holds
    // IMG_0001_1.JPG and both unknown names, so renaming must skip taken variants; the dot file
    // and README have no recognised extension and go to INCONNUS.
    const test::TempDir dir;
    dir.write("rushes/A/IMG_0001.JPG", "photo a");
    dir.write("rushes/B/IMG_0001.JPG", "photo b");
    dir.write("rushes/C/img_0001.jpg", "photo c");
    dir.write("rushes/DJI_0042.DNG", "drone raw");
    dir.write("rushes/.nomedia", "x");
    dir.write("rushes/README", "notes");
    dir.write("tri/PHOTOS_JPG/IMG_0001_1.JPG", "already there");
    dir.write("tri/INCONNUS/README", "already there");
    dir.write("tri/INCONNUS/.nomedia", "already there");

    const auto plan = build_sort_plan(dir / "rushes", dir / "tri");
    ASSERT_TRUE(plan.has_value()) << plan.error();
    struct Expected {
        std::string relative, category, target_name;
        bool renamed;
        std::string content;
    };
    // Walk order: byte order component by component. A name the destination holds, or one given to
    // an earlier file whatever its letter case, pushes a file to the next free variant. Whether a
    // name the destination holds in another letter case is taken is the file system's answer:
    // Linux's names differ by case, Windows' do not.
#if defined(_WIN32)
    constexpr const char* third_name = "img_0001_3.jpg";  // IMG_0001_1.JPG stands there
#else
    // Worked through: A keeps IMG_0001.JPG; B cannot take _1, which the destination holds, so it
    // gets _2; C clashes case-blind with the earlier plain and _2 names, so on Linux _1 is free,
    // while on Windows _1 also matches the existing file, giving _3.
    constexpr const char* third_name = "img_0001_1.jpg";
#endif
    // .nomedia and README already stand in INCONNUS, so each takes the _1 variant; for .nomedia
    // the suffix goes before the dot.
    const std::vector<Expected> expected = {
        {".nomedia", "INCONNUS", "_1.nomedia", true, "x"},
        {"A/IMG_0001.JPG", "PHOTOS_JPG", "IMG_0001.JPG", false, "photo a"},
        {"B/IMG_0001.JPG", "PHOTOS_JPG", "IMG_0001_2.JPG", true, "photo b"},
        {"C/img_0001.jpg", "PHOTOS_JPG", third_name, true, "photo c"},
        {"DJI_0042.DNG", "DRONE", "DJI_0042.DNG", false, "drone raw"},
        {"README", "INCONNUS", "README_1", true, "notes"},
    };
    ASSERT_EQ(plan->actions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].relative);
        const auto& action = plan->actions[i];
        // The source is compared in preferred separators, so the plan reports native path text.
        EXPECT_EQ(action.source, (dir / "rushes" / expected[i].relative).make_preferred().string());
        EXPECT_EQ(action.category, expected[i].category);
        EXPECT_EQ(action.target_name, expected[i].target_name);
        EXPECT_EQ(action.renamed, expected[i].renamed);
        EXPECT_EQ(action.checksum, checksum_of(expected[i].content));
    }
    EXPECT_EQ(plan->total, 6U);
    // The counts per category match the actions: three photos, two unknowns, one drone file; total
    // is their sum, 6.
    EXPECT_EQ(plan->by_category,
              (std::map<std::string, std::uint64_t>{{"DRONE", 1}, {"INCONNUS", 2}, {"PHOTOS_JPG", 3}}));
    // Only the identifier's length is fixed here, not its content.
    EXPECT_EQ(plan->plan_id.size(), 36U);
    EXPECT_FALSE(fs::exists(dir / "tri" / "DRONE")) << "the simulation creates nothing";
}

TEST(BuildSortPlan, RefusesWhatCannotBeSortedWhole) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    const test::TempDir dir;
    dir.write("rushes/IMG.JPG", "photo");
    // A symbolic link anywhere in the source makes the inventory incomplete, and the plan is
    // refused whole rather than built without that file.
    fs::create_symlink(dir / "rushes" / "IMG.JPG", dir / "rushes" / "lien.jpg");
    const auto linked = build_sort_plan(dir / "rushes", dir / "tri");
    ASSERT_FALSE(linked.has_value());
    EXPECT_TRUE(linked.error().starts_with("Inventaire incomplet : ")) << linked.error();

    fs::remove(dir / "rushes" / "lien.jpg");
    // The link is removed first, so only the FIFO can cause this refusal.
    test::make_fifo(dir / "rushes" / "tube.mov");
    EXPECT_FALSE(build_sort_plan(dir / "rushes", dir / "tri").has_value()) << "a special file is never read";

    fs::remove(dir / "rushes" / "tube.mov");
    // A destination equal to the source, inside it, or above it (the temporary folder that holds
    // rushes) gives the same DEST_EQUALS_SOURCE code each time.
    for (const auto& dest : {dir / "rushes", dir / "rushes" / "tri", dir.path()}) {
        const auto nested = build_sort_plan(dir / "rushes", dest);
        ASSERT_FALSE(nested.has_value()) << dest;
        EXPECT_EQ(nested.error(), "DEST_EQUALS_SOURCE");
    }

    fs::create_directories(dir / "vide");
    const auto empty = build_sort_plan(dir / "vide", dir / "tri");
    ASSERT_TRUE(empty.has_value());
    // An empty source still yields a valid plan; the serialised record shows zero total, an empty
    // category map and an empty action list.
    EXPECT_NE(json::write_record(*empty).find(R"("total":0,"byCategory":{},"actions":[])"), std::string::npos);
#endif
}

// ---- the registry -----------------------------------------------------------------------------

class SortPlanRegistryTest : public ::testing::Test {
protected:
    // Only the identifier matters to the registry, so the plan is otherwise empty.
    SortPlan plan_named(std::string id) {
        SortPlan plan;
        plan.plan_id = std::move(id);
        return plan;
    }
    // Advances the fake clock the registry reads; no real time passes.
    void wait(std::chrono::seconds seconds) { now_ += seconds; }

    std::chrono::steady_clock::time_point now_{};
    // The registry reads time through this callable, so lifetimes are tested to the second; now_
    // is declared first and is therefore initialised before the registry that reads it.
    SortPlanRegistry registry_{[this] { return now_; }};
};

TEST_F(SortPlanRegistryTest, APlanRunsOnceAndOnlyWithinItsLifetime) {
    ASSERT_TRUE(registry_.register_plan(plan_named("a"), "projet").has_value());
    const auto taken = registry_.take("a");
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->project_id, "projet");
    // take removes the plan, so a second take of the same id reports it missing, not expired.
    EXPECT_EQ(registry_.take("a").error(), kSortPlanMissing) << "a plan is taken once";

    ASSERT_TRUE(registry_.register_plan(plan_named("b"), std::nullopt).has_value());
    // The lifetime is 900 s: at 899 s the plan is still taken, at exactly 900 s it is expired.
    wait(std::chrono::seconds(899));
    EXPECT_TRUE(registry_.take("b").has_value()) << "899 s is still within the lifetime";

    ASSERT_TRUE(registry_.register_plan(plan_named("c"), std::nullopt).has_value());
    wait(std::chrono::seconds(900));
    EXPECT_EQ(registry_.take("c").error(), kSortPlanExpired);
    // Reporting the expiry also drops the plan, so the next take finds nothing.
    EXPECT_EQ(registry_.take("c").error(), kSortPlanMissing) << "an expired plan is gone";
}

TEST_F(SortPlanRegistryTest, TheThirtyThirdPlanWaitsForTheOldestToExpire) {
    // Registers 32 plans one second apart: p0 at 0 s up to p31 at 31 s, with the clock ending at
    // 32 s.
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(registry_.register_plan(plan_named("p" + std::to_string(i)), std::nullopt).has_value());
        wait(std::chrono::seconds(1));
    }
    const auto refused = registry_.register_plan(plan_named("p32"), std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kTooManySortPlans);
    // At capacity a registration is refused rather than evicting a live plan; taking p0 then frees
    // one slot.
    EXPECT_TRUE(registry_.take("p0").has_value()) << "the oldest is never dropped early";

    ASSERT_TRUE(registry_.register_plan(plan_named("p32"), std::nullopt).has_value());
    // p32 filled the freed slot, so p33 is refused again.
    EXPECT_FALSE(registry_.register_plan(plan_named("p33"), std::nullopt).has_value());
    // p1 was registered at 1 s and the clock goes from 32 s to 901 s, so p1 is 900 s old and
    // expired while p2, at 899 s, is still live.
    wait(std::chrono::seconds(900 - 32 + 1));  // p1 is now 900 s old
    // Registering purges expired plans first, and p1's slot lets p33 in.
    EXPECT_TRUE(registry_.register_plan(plan_named("p33"), std::nullopt).has_value());
    EXPECT_EQ(registry_.take("p1").error(), kSortPlanMissing) << "dropped as expired by the registration";
    EXPECT_TRUE(registry_.take("p2").has_value());
}

// ---- the execution ----------------------------------------------------------------------------

class ExecuteSortPlanTest : public ::testing::Test {
protected:
    // Three files of three kinds give one action each, walked in the order IMG_0001.JPG,
    // IMG_0002.CR3, MVI_0003.MP4, which the result indices below rely on.
    void SetUp() override {
        dir_.write("rushes/IMG_0001.JPG", "one");
        dir_.write("rushes/IMG_0002.CR3", "two");
        dir_.write("rushes/MVI_0003.MP4", "three");
    }
    SortPlan plan() {
        auto built = build_sort_plan(dir_ / "rushes", dir_ / "tri");
        EXPECT_TRUE(built.has_value()) << built.error();
        // A failed build is already reported by the EXPECT; returning an empty plan lets the test
        // go on and fail on its own checks.
        return built.value_or(SortPlan{});
    }

    test::TempDir dir_;
};

TEST_F(ExecuteSortPlanTest, CopiesEveryFileUnlessItChangedSinceTheSimulation) {
    const auto simulated = plan();
    // The edit after simulation changes the checksum, so this action fails with
    // kSourceChangedSincePlan and the edited file is left as it is.
    dir_.write("rushes/IMG_0002.CR3", "edited");
    std::vector<records::ProgressPayload> events;
    const auto report =
        execute_sort_plan(simulated, false, kAttachAnywhere, [&](const auto& event) { events.push_back(event); });
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(report->mode, "copy");
    EXPECT_EQ(report->done, 2U);
    EXPECT_EQ(report->failed, 1U);
    EXPECT_EQ(report->results[1].error, std::string(kSourceChangedSincePlan));
    EXPECT_EQ(test::read_file(dir_ / "tri/PHOTOS_JPG/IMG_0001.JPG"), "one");
    EXPECT_EQ(test::read_file(dir_ / "tri/VIDEOS/MVI_0003.MP4"), "three");
    EXPECT_EQ(test::read_file(dir_ / "rushes/IMG_0002.CR3"), "edited");
    EXPECT_FALSE(fs::exists(dir_ / "tri/PHOTOS_RAW")) << "a sort folder that receives no file is not made";

    const fs::path journal(report->journal_path);
    // The journal lies in a session folder of its own, one level below kSortSessionsFolder in the
    // destination.
    EXPECT_EQ(journal.parent_path().parent_path(), dir_ / "tri" / kSortSessionsFolder);
    // Each action writes an intent before acting; a copy ends as copied_source_retained, and the
    // changed file gets only its intent.
    EXPECT_EQ(states_of(journal_lines(journal)), (std::vector<std::string>{"intent", "copied_source_retained", "intent",
                                                                           "intent", "copied_source_retained"}));

    // One event before each file, counting 0 to 2 of 3 with that file's name, then a final 3 of 3
    // with an empty name.
    const std::vector<records::ProgressPayload> expected_events = {
        {0, 3, "IMG_0001.JPG"}, {1, 3, "IMG_0002.CR3"}, {2, 3, "MVI_0003.MP4"}, {3, 3, ""}};
    EXPECT_EQ(events, expected_events);
}

TEST_F(ExecuteSortPlanTest, MovesWithinAVolumeAndNeverOverwritesATargetMadeSince) {
    const auto simulated = plan();
    // A file appears at the planned video target after simulation; the move must fail rather than
    // replace it.
    dir_.write("tri/VIDEOS/MVI_0003.MP4", "made by another program");
    const auto report = execute_sort_plan(simulated, true, kAttachAnywhere);
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(report->done, 2U);
    EXPECT_FALSE(report->results[2].ok);
    EXPECT_EQ(test::read_file(dir_ / "tri/VIDEOS/MVI_0003.MP4"), "made by another program");
    EXPECT_EQ(test::read_file(dir_ / "rushes/MVI_0003.MP4"), "three");
    // Within one volume a move renames, so the source is gone and the target holds the original
    // content.
    EXPECT_FALSE(fs::exists(dir_ / "rushes/IMG_0001.JPG"));
    EXPECT_EQ(test::read_file(dir_ / "tri/PHOTOS_RAW/IMG_0002.CR3"), "two");
    EXPECT_EQ(states_of(journal_lines(report->journal_path)),
              (std::vector<std::string>{"intent", "moved", "intent", "moved", "intent"}))
        << "the refused rename leaves its intent alone";
}

TEST_F(ExecuteSortPlanTest, RefusesAFileRemovedOrReplacedByALinkSinceTheSimulation) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    const auto simulated = plan();
    // The first source disappears and the second becomes a link to a file with the same content,
    // so its checksum would still match; both must be refused, in move and in copy.
    fs::remove(dir_ / "rushes/IMG_0001.JPG");
    dir_.write("ailleurs/two", "two");
    fs::remove(dir_ / "rushes/IMG_0002.CR3");
    fs::create_symlink(dir_ / "ailleurs/two", dir_ / "rushes/IMG_0002.CR3");
    // Both modes run on the same plan; neither writes a target here, so the second run sees the
    // same disk.
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const auto report = execute_sort_plan(simulated, move, kAttachAnywhere);
        ASSERT_TRUE(report.has_value()) << report.error();
        EXPECT_FALSE(report->results[0].ok);
        EXPECT_FALSE(report->results[1].ok);
        EXPECT_FALSE(fs::exists(dir_ / "tri/PHOTOS_JPG/IMG_0001.JPG"));
        EXPECT_FALSE(fs::exists(dir_ / "tri/PHOTOS_RAW/IMG_0002.CR3"));
        EXPECT_TRUE(fs::is_symlink(dir_ / "rushes/IMG_0002.CR3")) << "the link is left as it is";
        EXPECT_EQ(test::read_file(dir_ / "ailleurs/two"), "two");
    }
}

TEST_F(ExecuteSortPlanTest, AMoveToAnotherVolumeKeepsTheSourceBesideAVerifiedCopy) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoSecondFileSystem;
#else
    // A memory-backed folder gives a second file system unless the temporary folder is on the same
    // one, in which case the test skips.
    const test::SharedMemoryDir other;
    if (test::same_file_system(dir_.path(), other.path())) {
        GTEST_SKIP() << "no second file system";
    }
    auto simulated = build_sort_plan(dir_ / "rushes", other.path() / "tri");
    ASSERT_TRUE(simulated.has_value());
    const auto report = execute_sort_plan(*simulated, true, kAttachAnywhere);
    ASSERT_TRUE(report.has_value()) << report.error();
    // Across volumes a move cannot rename, so each file is copied and verified, the source is
    // kept, and the action is reported as not ok with kCopiedSourceRetained.
    for (const auto& item : report->results) {
        EXPECT_FALSE(item.ok);
        EXPECT_EQ(item.error, std::string(kCopiedSourceRetained));
        EXPECT_TRUE(fs::exists(item.source));
        EXPECT_EQ(test::read_file(item.target), test::read_file(item.source));
    }
#endif
}

TEST_F(ExecuteSortPlanTest, RefusesTheWholeRunBeforeAnyFileWhenTheJournalIsNotAttached) {
    const auto simulated = plan();
    // An empty attach callback is refused with kJournalNotAttached, and a failing one passes its
    // own message through; in both cases the run stops before any file is moved and no sort folder
    // is made.
    const auto unattached = execute_sort_plan(simulated, true, {});
    ASSERT_FALSE(unattached.has_value());
    EXPECT_EQ(unattached.error(), kJournalNotAttached);
    const auto refused = execute_sort_plan(simulated, true, [](const fs::path&) -> platform::IoResult<void> {
        return std::unexpected(platform::IoError::own(platform::IoErrorKind::other, "refusé"));
    });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "refusé");
    EXPECT_TRUE(fs::exists(dir_ / "rushes/IMG_0001.JPG"));
    EXPECT_FALSE(fs::exists(dir_ / "tri/PHOTOS_JPG"));
}

TEST_F(ExecuteSortPlanTest, RefusesAPlanWhoseActionsLeaveItsFolders) {
    auto simulated = plan();
    dir_.write("ailleurs/IMG_9.JPG", "outside");
    // The plan is altered after building: one source outside the source root and one target name
    // climbing out of its folder, each refused on its own with PATH_OUTSIDE_SOURCE while the third
    // action still runs.
    simulated.actions[0].source = (dir_ / "ailleurs/IMG_9.JPG").string();
    simulated.actions[1].target_name = "../../ailleurs/IMG_0002.CR3";
    const auto report = execute_sort_plan(simulated, true, kAttachAnywhere);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->results[0].error, "PATH_OUTSIDE_SOURCE");
    EXPECT_EQ(report->results[1].error, "PATH_OUTSIDE_SOURCE");
    EXPECT_TRUE(report->results[2].ok);
    EXPECT_EQ(test::read_file(dir_ / "ailleurs/IMG_9.JPG"), "outside");
}

}  // namespace
}  // namespace zv::core
