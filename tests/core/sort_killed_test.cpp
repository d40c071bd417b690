// A sort and a quarantine killed (SIGKILL) at several points: between two files, right after a
// journal line, in the middle of a copy. Afterwards every file stands exactly once under a final
// name with its original content, the journal tells where, and the restore puts every
// quarantined file back.

#include "core/checksum.hpp"
#include "core/core_fixtures.hpp"
#include "core/file_fixtures.hpp"
#include "core/journal.hpp"
#include "core/media_sort.hpp"
#include "core/quarantine.hpp"
#include "records/journal_event.hpp"
#include "support/killed_child.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;

// Distinct content of a given size. Every file stays below the size at which hashing borrows a
// helper thread: a forked child has none of its parent's threads.
std::string killed_sort_pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31U + seed * 7U + i / 4096U) & 0xFFU);
    }
    return bytes;
}

[[noreturn]] void die() {
    kill(getpid(), SIGKILL);
    _exit(1);  // never reached
}

// What the parent looks for under the run's folder, while the child stands still at a system call.
using KillCondition = std::function<bool(const fs::path& under)>;

// Where the child is killed: before the file of that index (by itself), or by the parent as soon as
// the condition holds under the run's folder.
struct KillPoint {
    std::string name;
    std::optional<std::size_t> before_file;
    KillCondition when;
};

// The journal that a run made under the folder, found by its name (its session is a new UUID).
std::optional<fs::path> find_journal(const fs::path& under) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(under, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == kJournalFileName) {
            return it->path();
        }
    }
    return std::nullopt;
}

std::size_t line_feeds_in(const fs::path& file) {
    const std::string bytes = test::read_file(file);
    return static_cast<std::size_t>(std::ranges::count(bytes, '\n'));
}

// Right after the journal's line of that number is written, before it is flushed.
KillCondition journal_holds(std::size_t lines) {
    return [lines](const fs::path& under) {
        const auto journal = find_journal(under);
        return journal && line_feeds_in(*journal) >= lines;
    };
}

// As soon as the file stands under its final name, before the journal says so.
KillCondition file_stands_at(fs::path relative) {
    return [relative = std::move(relative)](const fs::path& under) { return fs::exists(under / relative); };
}

// In the middle of a copy: a temporary copy under the folder holds more than that many bytes.
KillCondition temporary_copy_past(std::uintmax_t bytes) {
    return [bytes](const fs::path& under) { return test::largest_temporary_copy(under) > bytes; };
}

// Runs the work in a child process that the kill point ends; true when it died of SIGKILL.
bool run_killed(const KillPoint& point, const fs::path& under, const std::function<void()>& work) {
    return test::killed_when(work, [&] { return point.when && point.when(under); });
}

// The whole lines of a journal; a line cut by the kill is not one.
std::vector<records::JournalEvent> journal_events(const fs::path& journal) {
    std::vector<records::JournalEvent> events;
    std::string bytes = test::read_file(journal);
    bytes.resize(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1);
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (auto event = records::read_journal_event(line)) {
            events.push_back(std::move(*event));
        }
    }
    return events;
}

// The files under a folder by content checksum, leaving out the journals and the temporary files
// of copies cut short, which are never under a final name.
std::multimap<std::string, fs::path> final_files_by_checksum(const fs::path& root) {
    std::multimap<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const bool bookkeeping = name == kJournalFileName || name.starts_with(".zvkd-");
        if (entry.is_regular_file() && !bookkeeping) {
            files.emplace(checksum_of(test::read_file(entry.path())), entry.path());
        }
    }
    return files;
}

// ---- the sort ---------------------------------------------------------------------------------

// Two cards' worth of rushes, two of them large enough that a kill lands inside their copy.
void write_cards(const test::TempDir& dir) {
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"A/IMG_0001.JPG", 40'000},    {"A/IMG_0002.CR3", 3'000'000}, {"B/IMG_0001.JPG", 60'000},
        {"B/MVI_0003.MP4", 3'500'000}, {"DJI_0004.DNG", 900'000},     {"notes.txt", 900},
    };
    for (unsigned i = 0; i < files.size(); ++i) {
        dir.write("cartes/" + files[i].first, killed_sort_pattern(files[i].second, i));
    }
}

// Runs the execution of the plan in a child killed at the point.
bool sort_killed(const KillPoint& point, const SortPlan& plan, bool move) {
    return run_killed(point, plan.dest_root, [&] {
        (void)execute_sort_plan(plan, move, kAttachAnywhere, [&](const records::ProgressPayload& payload) {
            if (point.before_file && payload.done == *point.before_file) {
                die();
            }
        });
    });
}

// The last state that the journal under the folder gives each source.
std::map<std::string, std::string> journalled_states(const fs::path& under) {
    std::map<std::string, std::string> states;
    if (const auto journal = find_journal(under)) {
        for (const auto& event : journal_events(*journal)) {
            states[event.source] = event.state;
        }
    }
    return states;
}

const std::vector<KillPoint> kSortKillPoints = {
    {"before the first file", 0, {}},
    {"between two files", 3, {}},
    {"before the last file", 5, {}},
    {"after the first intent", std::nullopt, journal_holds(1)},
    {"after the intent of the large raw file", std::nullopt, journal_holds(3)},
    {"with the large raw file in place before its line", std::nullopt, file_stands_at("PHOTOS_RAW/IMG_0002.CR3")},
    {"after the intent of the video", std::nullopt, journal_holds(7)},
};

TEST(SortKilled, AMoveLeavesEveryFileOnceAtThePlaceItsJournalTells) {
    for (const auto& point : kSortKillPoints) {
        SCOPED_TRACE(point.name);
        const test::TempDir dir;
        write_cards(dir);
        const fs::path source = dir / "cartes";
        const fs::path dest = dir / "tri";
        const auto plan = build_sort_plan(source, dest);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        ASSERT_TRUE(sort_killed(point, *plan, true)) << "the sort ended before it was killed";
        ASSERT_TRUE(find_journal(dest).has_value()) << "the journal is made before any file moves";

        const auto journalled = journalled_states(dest);
        const auto at_source = final_files_by_checksum(source);
        const auto at_dest = final_files_by_checksum(dest);
        for (const auto& action : plan->actions) {
            SCOPED_TRACE(action.source);
            const auto target = dest / action.category / action.target_name;
            const bool there = fs::exists(target);
            const bool here = fs::exists(action.source);
            EXPECT_NE(there, here) << "exactly once";
            EXPECT_EQ(at_source.count(action.checksum) + at_dest.count(action.checksum), 1U) << "one final copy";
            EXPECT_EQ(checksum_of(test::read_file(there ? target : fs::path(action.source))), action.checksum)
                << "its original content";
            const auto state = journalled.find(action.source);
            if (state == journalled.end()) {
                EXPECT_TRUE(here) << "no line: never touched";
            } else if (state->second == kJournalMoved) {
                EXPECT_TRUE(there) << "a moved line: at its target";
            }
        }
        EXPECT_EQ(at_source.size() + at_dest.size(), plan->actions.size()) << "nothing else under a final name";

        // A new simulation of what is left finishes the sort beside what the killed run did.
        const auto rest = build_sort_plan(source, dest);
        ASSERT_TRUE(rest.has_value()) << rest.error();
        const auto finished = execute_sort_plan(*rest, true, kAttachAnywhere);
        ASSERT_TRUE(finished.has_value()) << finished.error();
        EXPECT_EQ(finished->failed, 0U);
        EXPECT_TRUE(final_files_by_checksum(source).empty());
        EXPECT_EQ(final_files_by_checksum(dest).size(), plan->actions.size());
    }
}

TEST(SortKilled, ACopyNeverLeavesAPartialFileUnderAFinalName) {
    auto points = kSortKillPoints;
    points.push_back({"in the middle of a large copy", std::nullopt, temporary_copy_past(1 << 20)});
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        const test::TempDir dir;
        write_cards(dir);
        const fs::path dest = dir / "tri";
        const auto plan = build_sort_plan(dir / "cartes", dest);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        ASSERT_TRUE(sort_killed(point, *plan, false)) << "the sort ended before it was killed";
        ASSERT_TRUE(find_journal(dest).has_value());

        const auto journalled = journalled_states(dest);
        for (const auto& action : plan->actions) {
            SCOPED_TRACE(action.source);
            EXPECT_EQ(checksum_of(test::read_file(action.source)), action.checksum) << "the source untouched";
            const auto target = dest / action.category / action.target_name;
            if (fs::exists(target)) {
                EXPECT_EQ(checksum_of(test::read_file(target)), action.checksum) << "only whole, verified copies";
            }
            const auto state = journalled.find(action.source);
            if (state == journalled.end()) {
                EXPECT_FALSE(fs::exists(target)) << "no line: no copy";
            } else if (state->second == kJournalCopiedSourceRetained) {
                EXPECT_TRUE(fs::exists(target)) << "a confirmed copy is there";
            }
        }
    }
}

// ---- the quarantine ---------------------------------------------------------------------------

TEST(QuarantineKilled, LeavesEveryFileOnceAndTheRestorePutsThemAllBack) {
    const std::vector<KillPoint> points = {
        {"before the first move", 0, {}},
        {"between two moves", 2, {}},
        {"after the first intent", std::nullopt, journal_holds(1)},
        {"after the third line", std::nullopt, journal_holds(3)},
        {"after the sixth line", std::nullopt, journal_holds(6)},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        const test::TempDir dir;
        const fs::path source = dir / "source";
        std::vector<fs::path> selected;
        std::map<fs::path, std::string> originals;
        for (unsigned i = 0; i < 4; ++i) {
            const std::string content = killed_sort_pattern(200'000 + i * 1000, i);
            dir.write("source/garde/" + std::to_string(i) + ".JPG", content);
            const auto copy = dir.write("source/copie" + std::to_string(i) + "/IMG.JPG", content);
            selected.push_back(copy);
            originals[copy] = checksum_of(content);
        }
        const fs::path quarantine = dir / "quarantaine";
        const bool killed = run_killed(point, quarantine, [&] {
            QuarantineHooks hooks;
            hooks.before_move = [&](std::size_t index) {
                if (point.before_file && index == *point.before_file) {
                    die();
                }
            };
            (void)quarantine_duplicate_copies(source, selected, quarantine, kAttachAnywhere, hooks);
        });
        ASSERT_TRUE(killed) << "the quarantine ended before it was killed";

        const auto journal = find_journal(quarantine);
        ASSERT_TRUE(journal.has_value());
        const fs::path session = journal->parent_path().parent_path();
        std::map<std::string, fs::path> quarantined_at;
        for (const auto& event : journal_events(*journal)) {
            quarantined_at[event.source] = event.target;
        }
        for (const auto& [original, checksum] : originals) {
            SCOPED_TRACE(original.string());
            const auto target = quarantined_at.find(original.string());
            const bool here = fs::exists(original);
            const bool there = target != quarantined_at.end() && fs::exists(target->second);
            EXPECT_NE(here, there) << "exactly once, at one of the places its journal names";
            EXPECT_EQ(checksum_of(test::read_file(here ? original : target->second)), checksum);
        }

        const auto restored = restore_quarantined_files(session, source, *journal, std::nullopt, kAttachAnywhere);
        if (quarantined_at.empty()) {
            ASSERT_FALSE(restored.has_value()) << "nothing journalled, nothing to restore";
            EXPECT_EQ(restored.error(), kNoDurableIntent);
        } else {
            ASSERT_TRUE(restored.has_value()) << restored.error();
            for (const auto& item : restored->items) {
                EXPECT_TRUE(item.status == kRestoreRestored || item.status == kRestoreAlreadyRestored) << item.status;
            }
        }
        for (const auto& [original, checksum] : originals) {
            EXPECT_EQ(checksum_of(test::read_file(original)), checksum) << original;
        }
        EXPECT_TRUE(final_files_by_checksum(session).empty()) << "nothing left in quarantine";
    }
}

}  // namespace
}  // namespace zv::core
