/*
 * Exercises the duplicate quarantine from selection to restore. quarantine_duplicate_copies moves
 * the chosen copies into a session folder under the quarantine root and records each move in a
 * live journal. plan_quarantine_restore and restore_quarantined_files read that journal back to
 * preview or undo the moves. The QuarantineTest fixture gives each test its own source tree with
 * three equal pictures, two equal clips and one unique file, so every group has copies to move and
 * one to keep. Tests check that refusals leave the disk untouched, check the outcome of each item,
 * and edit the journal or the files between calls to see what a restore can still prove.
 * read_first_journal_event is checked on its own against files of chosen shapes and sizes.
 */
#include "core/core_fixtures.hpp"
#include "core/quarantine.hpp"

#include "core/checksum.hpp"
#include "core/file_fixtures.hpp"
#include "core/file_ops.hpp"
#include "core/journal.hpp"
#include "records/journal_event.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include "core/folder_walk_deep_tree.hpp"
#endif

#include <fstream>
#include <sstream>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;

// Rewrites a journal from scratch, ending each entry with a line feed. Binary mode writes '\n' as
// one byte on every platform, and trunc drops any longer earlier content.
void write_lines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const auto& line : lines) {
        out << line << '\n';
    }
}

// Flattens a report to its item statuses in report order, so a test can compare every outcome
// against one vector.
std::vector<std::string> statuses_of(const RestoreReport& report) {
    std::vector<std::string> statuses;
    statuses.reserve(report.items.size());
    for (const auto& item : report.items) {
        statuses.push_back(item.status);
    }
    return statuses;
}

class QuarantineTest : public ::testing::Test {
protected:
    // The pictures in a, b and c form one group and the two clips form another, while alone.txt
    // has no copy for the refusal cases to use. Each test starts from this tree in a fresh
    // temporary folder.
    void SetUp() override {
        dir_.write("source/a/IMG_0001.JPG", "same picture");
        dir_.write("source/b/IMG_0001.JPG", "same picture");
        dir_.write("source/c/IMG_0001.JPG", "same picture");
        dir_.write("source/clip.mp4", "same clip");
        dir_.write("source/copie/clip.mp4", "same clip");
        dir_.write("source/alone.txt", "unique");
    }
    fs::path source() const { return dir_ / "source"; }
    fs::path quarantine() const { return dir_ / "quarantaine"; }
    fs::path file(std::string_view relative) const { return source() / relative; }

    // Every fixture call passes kAttachAnywhere. The link test shows that passing {} instead is
    // refused with kJournalNotAttached before anything moves.
    std::expected<QuarantineResult, std::string> quarantine_files(const std::vector<fs::path>& files) const {
        return quarantine_duplicate_copies(source(), files, quarantine(), kAttachAnywhere);
    }
    // The live journal of the session is passed, and the fourth argument stays empty; only the
    // hand-edited journal test fills it.
    std::expected<RestoreReport, std::string> preview(const fs::path& session) const {
        return plan_quarantine_restore(session, source(), live_quarantine_journal(session), std::nullopt);
    }
    std::expected<RestoreReport, std::string> restore(const fs::path& session) const {
        return restore_quarantined_files(session, source(), live_quarantine_journal(session), std::nullopt,
                                         kAttachAnywhere);
    }
    // A session made by quarantining the copies in b and c.
    fs::path quarantined_session() {
        // Leaves a/IMG_0001.JPG as the kept copy, so the journal holds two intent and moved pairs
        // plus its closing line. On failure the EXPECT records it and an empty path is returned,
        // so the caller fails on its own asserts.
        const auto result = quarantine_files({file("b/IMG_0001.JPG"), file("c/IMG_0001.JPG")});
        EXPECT_TRUE(result.has_value()) << result.error();
        return result ? fs::path(result->quarantine_dir) : fs::path();
    }

    test::TempDir dir_;
};

TEST_F(QuarantineTest, MovesTheChosenCopiesIntoASessionAndTheRestorePutsThemBack) {
    // Two of the three pictures and one of the two clips are chosen, so each group keeps one copy
    // in place.
    const auto result = quarantine_files({file("b/IMG_0001.JPG"), file("c/IMG_0001.JPG"), file("copie/clip.mp4")});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->moved, 3U);
    EXPECT_EQ(result->failed, 0U);
    EXPECT_EQ(result->journal_error, std::nullopt);
    const fs::path session(result->quarantine_dir);
    EXPECT_EQ(session.parent_path(), quarantine());
    EXPECT_TRUE(reads_as_uuid(session.filename().string()));
    for (const auto& item : result->results) {
        ASSERT_TRUE(item.ok) << item.original;
        EXPECT_FALSE(fs::exists(item.original));
        EXPECT_EQ(fs::path(*item.quarantined).parent_path().parent_path(), session / "files")
            << "each file in a folder of its own, so equal names never collide";
    }
    EXPECT_EQ(test::read_file(file("a/IMG_0001.JPG")), "same picture") << "the kept copy stays";

    // Each of the three moves writes an intent line and a moved line, and the run closes with a
    // finished line: 3 × 2 + 1 = 7.
    const auto journal = test::read_lines(live_quarantine_journal(session));
    ASSERT_EQ(journal.size(), 7U);
    EXPECT_NE(journal.back().find(R"("state":"finished")"), std::string::npos);

    // The preview reads the same journal and reports every item ready, with the files left where
    // they are.
    const auto previewed = preview(session);
    ASSERT_TRUE(previewed.has_value()) << previewed.error();
    EXPECT_EQ(statuses_of(*previewed), (std::vector<std::string>(3, "ready")));
    EXPECT_FALSE(previewed->incomplete_journal);
    EXPECT_TRUE(fs::exists(*result->results[0].quarantined)) << "the preview moves nothing";

    const auto restored = restore(session);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    EXPECT_EQ(restored->restored, 3U);
    EXPECT_EQ(statuses_of(*restored), (std::vector<std::string>(3, "restored")));
    ASSERT_TRUE(restored->journal_path.has_value());
    // A restore that moves files writes its own journal, two folder levels under metadata/restores
    // in the session.
    EXPECT_EQ(fs::path(*restored->journal_path).parent_path().parent_path(), session / "metadata" / "restores");
    EXPECT_EQ(test::read_file(file("b/IMG_0001.JPG")), "same picture");
    EXPECT_EQ(test::read_file(file("copie/clip.mp4")), "same clip");

    // The second restore finds every original back in place, so nothing is ready. It writes no new
    // journal, and the restores folder still holds only the first run's entry.
    const auto again = restore(session);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(statuses_of(*again), (std::vector<std::string>(3, "already_restored")));
    EXPECT_EQ(again->journal_path, std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(session / "metadata" / "restores"), fs::directory_iterator()), 1)
        << "a restore with nothing ready writes nothing";
}

TEST_F(QuarantineTest, RefusesASelectionThatIsNotSafeBeforeAnythingIsMade) {
    dir_.write("ailleurs/IMG_0001.JPG", "same picture");
    struct Case {
        std::string name;
        std::vector<fs::path> files;
        fs::path quarantine;
        std::string error;
    };
    // Every case must fail before the quarantine root exists and must leave b's picture in place.
    // A repeat spelled through b/.. is refused as outside the source, while one spelled through
    // '.' is caught as a repeat. Choosing all three pictures leaves no copy to keep, and a root
    // inside the source is refused as equal to it.
    const std::vector<Case> cases = {
        {"empty", {}, quarantine(), std::string(kEmptyOrRepeatedSelection)},
        {"twice", {file("b/IMG_0001.JPG"), file("b/../b/IMG_0001.JPG")}, quarantine(), "PATH_OUTSIDE_SOURCE"},
        {"twice by another spelling",
         {file("b/IMG_0001.JPG"), source() / "." / "b" / "IMG_0001.JPG"},
         quarantine(),
         std::string(kEmptyOrRepeatedSelection)},
        {"every copy",
         {file("a/IMG_0001.JPG"), file("b/IMG_0001.JPG"), file("c/IMG_0001.JPG")},
         quarantine(),
         std::string(kKeepOneCopy)},
        {"not a duplicate", {file("alone.txt")}, quarantine(), std::string(kNoLongerDuplicate)},
        {"outside the source", {dir_ / "ailleurs/IMG_0001.JPG"}, quarantine(), "PATH_OUTSIDE_SOURCE"},
        {"quarantine inside the source", {file("b/IMG_0001.JPG")}, source() / "q", "DEST_EQUALS_SOURCE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = quarantine_duplicate_copies(source(), c.files, c.quarantine, kAttachAnywhere);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_FALSE(fs::exists(c.quarantine));
        EXPECT_TRUE(fs::exists(file("b/IMG_0001.JPG")));
    }

    // A chosen copy that has disappeared since the analysis gets the same refusal as one that no
    // longer has a twin.
    fs::remove(file("copie/clip.mp4"));
    const auto removed = quarantine_files({file("copie/clip.mp4")});
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), kNoLongerDuplicate);

    // Rewriting b with other content takes it out of its group, so the same refusal follows.
    dir_.write("source/b/IMG_0001.JPG", "edited after the analysis");
    const auto edited = quarantine_files({file("b/IMG_0001.JPG")});
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error(), kNoLongerDuplicate);
}

TEST_F(QuarantineTest, RefusesAFolderHoldingALinkAndAnUnattachedJournal) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    // An empty fourth argument is refused outright, and the chosen file stays where it was.
    const auto unattached =
        quarantine_duplicate_copies(source(), std::vector{file("b/IMG_0001.JPG")}, quarantine(), {});
    ASSERT_FALSE(unattached.has_value());
    EXPECT_EQ(unattached.error(), kJournalNotAttached);
    EXPECT_TRUE(fs::exists(file("b/IMG_0001.JPG")));

    // A link anywhere in the source makes the walk report an incomplete inventory, and the whole
    // quarantine is refused with that message.
    fs::create_symlink(file("a/IMG_0001.JPG"), file("lien.jpg"));
    const auto linked = quarantine_files({file("b/IMG_0001.JPG")});
    ASSERT_FALSE(linked.has_value());
    EXPECT_TRUE(linked.error().starts_with("Inventaire incomplet : ")) << linked.error();
}

TEST_F(QuarantineTest, AKeptCopyChangedDuringTheMovesKeepsItsGroupInPlace) {
    QuarantineHooks hooks;
    // The hook runs before each move and receives that move's index in the selection. At index 0,
    // just before b would move, it rewrites a, which b's group relies on. b must therefore stay,
    // while the clip at index 1 still moves.
    hooks.before_move = [&](std::size_t index) {
        if (index == 0) {
            dir_.write("source/a/IMG_0001.JPG", "retouched while the quarantine runs");
        }
    };
    const auto result = quarantine_duplicate_copies(
        source(), std::vector{file("b/IMG_0001.JPG"), file("copie/clip.mp4")}, quarantine(), kAttachAnywhere, hooks);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->moved, 1U);
    EXPECT_EQ(result->failed, 1U);
    EXPECT_FALSE(result->results[0].ok);
    // A refused move counts as failed and leaves no quarantined path in its result, yet the run as
    // a whole still succeeds.
    EXPECT_EQ(result->results[0].error, std::string(kKeptCopyChanged));
    EXPECT_EQ(result->results[0].quarantined, std::nullopt);
    EXPECT_EQ(test::read_file(file("b/IMG_0001.JPG")), "same picture") << "its only unchanged copy stays";
    EXPECT_TRUE(result->results[1].ok) << result->results[1].error.value_or("");
    EXPECT_FALSE(fs::exists(file("copie/clip.mp4")));
}

// A desktop process may hold 1,024 files open: the kept copies of thousands of groups are recorded,
// not held, so that the quarantine never runs out of descriptors.
TEST(QuarantineManyGroups, TwoThousandGroupsUnderADesktopDescriptorLimit) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: "
                 << "the limit of open descriptors is a Linux matter: Windows sets none that a program lowers";
#else
    // Each of the 2000 groups is an original plus a copy under copie/, spread over 20 folders by i
    // / 100, and only the copies are chosen.
    constexpr std::size_t group_count = 2000;
    const test::TempDir dir;
    std::vector<fs::path> chosen;
    for (std::size_t i = 0; i < group_count; ++i) {
        const std::string content = "photo " + std::to_string(i);
        const std::string folder = "source/mariage/carte/" + std::to_string(i / 100) + "/";
        dir.write(folder + "IMG_" + std::to_string(i) + ".JPG", content);
        chosen.push_back(dir.write(folder + "copie/IMG_" + std::to_string(i) + ".JPG", content));
    }
    // The limit is set after the tree is written, so it applies only to the quarantine itself.
    // With 2000 groups against 1024 descriptors, holding one descriptor per kept copy at once
    // could not fit.
    const test::DescriptorLimit limit(1024);
    const auto result = quarantine_duplicate_copies(dir / "source", chosen, dir / "q", kAttachAnywhere);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->moved, group_count);
    EXPECT_EQ(result->failed, 0U);
    EXPECT_EQ(result->journal_error, std::nullopt);
    // Steps of 199 sample 11 groups, from index 0 to 1990, spread from the first folder to the
    // last.
    for (std::size_t i = 0; i < group_count; i += 199) {
        EXPECT_FALSE(fs::exists(chosen[i])) << chosen[i];
        EXPECT_EQ(test::read_file(*result->results[i].quarantined), "photo " + std::to_string(i));
    }
#endif
}

TEST_F(QuarantineTest, AcrossVolumesKeepsEachOriginalBesideItsVerifiedCopy) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoSecondFileSystem;
#else
    const test::SharedMemoryDir other;
    // With both folders on one file system the move would be an ordinary rename, so the test only
    // means something when they differ.
    if (test::same_file_system(dir_.path(), other.path())) {
        GTEST_SKIP() << "no second file system";
    }
    const auto result =
        quarantine_duplicate_copies(source(), std::vector{file("b/IMG_0001.JPG")}, other.path() / "q", kAttachAnywhere);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Across file systems the copy is written and verified but the original is kept. The item
    // therefore counts as failed with kCopiedSourceRetained, while its quarantined copy exists as
    // well.
    EXPECT_EQ(result->moved, 0U);
    EXPECT_EQ(result->failed, 1U);
    EXPECT_EQ(result->results[0].error, std::string(kCopiedSourceRetained));
    ASSERT_TRUE(result->results[0].quarantined.has_value());
    EXPECT_EQ(test::read_file(*result->results[0].quarantined), "same picture");
    EXPECT_TRUE(fs::exists(file("b/IMG_0001.JPG")));
#endif
}

TEST_F(QuarantineTest, TheRestoreNeverOverwritesNorMovesAFileItCannotProve) {
    const auto session = quarantined_session();
    const auto before = preview(session);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->items.size(), 2U);
    // Items come by quarantined path; find which is which.
    const auto& first = before->items[0];
    const auto& second = before->items[1];
    // A new file at the first item's original path turns its restore into a conflict.
    dir_.write(fs::path(first.original).lexically_relative(dir_.path()).string(), "a new file at the old place");
    {
        // Appending to the second item's quarantined file makes its content differ from the
        // checksum in the journal.
        std::ofstream edit(second.quarantined, std::ios::app);
        edit << " edited in quarantine";
    }
    const auto restored = restore(session);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    EXPECT_EQ(statuses_of(*restored), (std::vector<std::string>{"conflict", "unverified"}));
    EXPECT_EQ(restored->items[0].error, std::string(kOriginalPathTaken));
    EXPECT_EQ(restored->items[1].error, std::string(kQuarantinedChecksumDiffers));
    // With no item ready, the restore writes no journal and creates no restores folder.
    EXPECT_EQ(restored->journal_path, std::nullopt);
    EXPECT_EQ(test::read_file(first.original), "a new file at the old place");
    EXPECT_EQ(test::read_file(first.quarantined), "same picture");
    EXPECT_FALSE(fs::exists(second.original));
    EXPECT_FALSE(fs::exists(session / "metadata" / "restores"));
}

TEST_F(QuarantineTest, AJournalEditedByHandRefusesTheWholeSession) {
    const auto session = quarantined_session();
    const auto journal = live_quarantine_journal(session);
    const auto original = test::read_lines(journal);
    ASSERT_EQ(original.size(), 5U);  // intent, moved, intent, moved, finished
    // The lines are JSON, where a backslash (the Windows separator) is written twice.
    const auto in_json = [](std::string_view text) {
        std::string escaped;
        for (const char c : text) {
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        return escaped;
    };
    // Returns a copy of the journal with one substring replaced in one line, both sides escaped as
    // the JSON holds them. The EXPECT flags a substring that is not found.
    const auto replaced = [&](std::size_t index, std::string_view from, std::string_view to) {
        auto lines = original;
        const std::string from_text = in_json(from);
        const auto at = lines[index].find(from_text);
        EXPECT_NE(at, std::string::npos) << from;
        lines[index].replace(at, from_text.size(), in_json(to));
        return lines;
    };
    const auto checksum = records::read_journal_event(original[1])->checksum.value();
    const auto quarantined = records::read_journal_event(original[1])->target;
    const fs::path quarantined_path(quarantined);
    // Keeps the same file name but places it under files/x instead of the folder the quarantine
    // made for it.
    const auto moved_elsewhere = (session / "files" / "x" / quarantined_path.filename()).string();
    auto swapped = original;
    std::swap(swapped[1], swapped[2]);
    auto removed = original;
    removed.erase(removed.begin() + 1);

    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::string error;
    };
    // A checksum of 64 'a' keeps the length but contradicts the recorded origin, while one
    // shortened by a character is invalid. A first line carrying another session's id breaks
    // consistency. The last case keeps only the finished line, renumbered to sequence 1, so no
    // intent is left to restore from.
    const std::vector<Case> cases = {
        {"a line removed", removed, std::string(kJournalInconsistent)},
        {"two lines swapped", swapped, std::string(kJournalInconsistent)},
        {"a checksum changed", replaced(1, checksum, std::string(64, 'a')), std::string(kContradictoryOrigin)},
        {"a checksum cut", replaced(1, checksum, checksum.substr(1)), std::string(kChecksumInvalid)},
        {"a path outside the session", replaced(1, quarantined, (dir_ / "ailleurs/IMG_0001.JPG").string()),
         "PATH_OUTSIDE_SOURCE"},
        {"a path of another form", replaced(1, quarantined, moved_elsewhere), std::string(kRecoveryPathNotOfSession)},
        {"an unknown state", replaced(1, R"("state":"moved")", R"("state":"deleted")"),
         std::string(kJournalUnknownState)},
        {"another session's line", replaced(0, session.filename().string(), "7d0f3c4e-0000-4000-8000-000000000000"),
         std::string(kJournalInconsistent)},
        {"only the closing line",
         {replaced(4, R"("sequence":5)", R"("sequence":1)")[4]},
         std::string(kNoDurableIntent)},
    };
    // Each case overwrites the live journal, and the restore must refuse before moving anything or
    // creating the restores folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_lines(journal, c.lines);
        const auto refused = restore(session);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_TRUE(fs::exists(quarantined_path)) << "nothing moved";
        EXPECT_FALSE(fs::exists(session / "metadata" / "restores"));
    }

    // With the original journal restored, the refusal comes from the source argument alone: the
    // subfolder a is not the source the session recorded.
    write_lines(journal, original);
    const auto from_elsewhere =
        restore_quarantined_files(session, dir_ / "source" / "a", journal, std::nullopt, kAttachAnywhere);
    ASSERT_FALSE(from_elsewhere.has_value());
    EXPECT_EQ(from_elsewhere.error(), "PATH_OUTSIDE_SOURCE") << "a restore into another folder than the source";

    // The fourth argument carries an archived checksum for the journal, and a journal that does
    // not have that checksum is refused.
    const auto archived = plan_quarantine_restore(session, source(), journal, std::string(64, '0'));
    ASSERT_FALSE(archived.has_value());
    EXPECT_EQ(archived.error(), kArchivedJournalChecksum);
}

TEST_F(QuarantineTest, AJournalCutShortStillRestoresWhatItProves) {
    const auto session = quarantined_session();
    const auto journal = live_quarantine_journal(session);
    auto lines = test::read_lines(journal);
    // The run cut between the second rename and its "moved" line, in the middle of writing it.
    const std::string cut = lines[3].substr(0, 20);
    // Keeps intent, moved, intent, so the second file has its intent line but no complete moved
    // line.
    lines.resize(3);
    write_lines(journal, lines);
    {
        std::ofstream tail(journal, std::ios::app | std::ios::binary);
        tail << "\n" << cut;  // a blank line is skipped and does not count
    }
    // The restore flags the journal as incomplete yet still restores both files, including the one
    // whose moved line was cut.
    const auto restored = restore(session);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    EXPECT_TRUE(restored->incomplete_journal);
    EXPECT_EQ(statuses_of(*restored), (std::vector<std::string>{"restored", "restored"}));
    EXPECT_EQ(test::read_file(file("b/IMG_0001.JPG")), "same picture");
    EXPECT_EQ(test::read_file(file("c/IMG_0001.JPG")), "same picture");
}

TEST_F(QuarantineTest, ASessionFolderThatIsNotNamedByItsIdIsAnOldQuarantine) {
    const auto session = quarantined_session();
    const auto renamed = quarantine() / "ancienne";
    // After the rename, the folder name no longer matches the session id in the journal, and the
    // preview reports kOldQuarantine.
    fs::rename(session, renamed);
    const auto refused = preview(renamed);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kOldQuarantine);
}

// A journal line of exactly `bytes` bytes with its line feed, its source path padding it out.
std::string journal_line_of_size(std::size_t bytes) {
    // The event is first written with an empty source, and the padding is the bytes still missing
    // after that text and the line feed. For 200 bytes and a 150-byte empty-source line, 49 x's
    // give 199 bytes plus '\n'. Each x must add exactly one byte to the written event.
    records::JournalEvent event{1, "session", 1, "intent", "", "/q/files/a.jpg", std::nullopt, "2024-01-01T00:00:00Z"};
    event.source.assign(bytes - 1 - records::write_journal_event(event).size(), 'x');
    return records::write_journal_event(event) + "\n";
}

TEST(FirstJournalEvent, OnlyThePlainFilesFirstLineWithinItsFirstMiBIsRead) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    test::TempDir dir;
    const std::string line = journal_line_of_size(200);
    const auto plain = dir.write("line.jsonl", line + "not a line\n");
    fs::create_symlink(plain, dir / "link.jsonl");
    fs::create_directory(dir / "folder.jsonl");
    struct Case {
        std::string name;
        fs::path file;
        bool has_event;
    };
    // A line of exactly kFirstJournalLineMaxBytes, line feed included, is read, while two more
    // bytes push the closing brace past the limit. A first line that is not JSON gives no event
    // even when a valid line follows it.
    const std::vector<Case> cases{
        {"a line followed by others", plain, true},
        {"a last line without line feed", dir.write("cut.jsonl", line.substr(0, line.size() - 1)), true},
        {"a line of exactly 1 MiB", dir.write("mib.jsonl", journal_line_of_size(kFirstJournalLineMaxBytes)), true},
        {"a line whose closing brace lies past the first MiB",
         dir.write("long.jsonl", journal_line_of_size(kFirstJournalLineMaxBytes + 2)), false},
        {"a first line that is not JSON", dir.write("text.jsonl", "notes\n" + line), false},
        {"an empty file", dir.write("empty.jsonl", ""), false},
        {"a link", dir / "link.jsonl", false},
        {"a folder", dir / "folder.jsonl", false},
        {"a missing file", dir / "missing.jsonl", false},
    };
    // Every case must read without error, and only whether an event is present differs. A link, a
    // folder and a missing file all give no event rather than an error.
    for (const auto& [name, file, has_event] : cases) {
        SCOPED_TRACE(name);
        const auto first = read_first_journal_event(file);
        ASSERT_TRUE(first.has_value()) << first.error();
        ASSERT_EQ(first->has_value(), has_event);
        if (has_event) {
            EXPECT_EQ((*first)->operation_id, "session");
        }
    }
}

}  // namespace
}  // namespace zv::core
