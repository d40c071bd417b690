/*
 * Exercises move_file_verified against a real move journal on disk. Each test moves files inside a
 * temporary folder, then reads the journal back to check which states were written and in what
 * order. The fixture opens a fresh journal, in a folder of its own, before every test. The cases
 * are a rename within one file system, a changed checksum, a taken target, a copy across file
 * systems, a journal that has failed, and sources that the safe open refuses.
 */
#include "core/core_fixtures.hpp"
#include "core/file_ops.hpp"

#include "core/checksum.hpp"
#include "core/file_fixtures.hpp"
#include "records/journal_event.hpp"
#include "support/output_root.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zv::core {
namespace {

using platform::IoErrorKind;

// Reads the journal file from disk line by line and parses each line into a JournalEvent. A line
// that cannot be parsed fails the test but is skipped, so the remaining events can still be
// compared.
std::vector<records::JournalEvent> events_of(const MoveJournal& journal) {
    std::vector<records::JournalEvent> events;
    std::istringstream in(test::read_file(journal.path()));
    for (std::string line; std::getline(in, line);) {
        auto event = records::read_journal_event(line);
        EXPECT_TRUE(event.has_value()) << line;
        if (event) {
            events.push_back(std::move(*event));
        }
    }
    return events;
}

class MoveFileVerifiedTest : public ::testing::Test {
protected:
    // The journal lives in its own temporary folder, so moves inside dir_ never touch it. If
    // opening fails, the fatal assertion stops the test before its body uses journal_.
    void SetUp() override {
        auto opened = open_move_journal(test::output_root(journal_dir_.path()), journal_dir_ / "operations", "session");
        ASSERT_TRUE(opened.has_value());
        journal_.emplace(std::move(*opened));
    }

    test::TempDir dir_;
    test::TempDir journal_dir_;
    // Optional because a MoveJournal only comes out of open_move_journal's result, so it can only
    // be emplaced once SetUp has checked that result.
    std::optional<MoveJournal> journal_;
};

TEST_F(MoveFileVerifiedTest, RenamesWithinAFileSystemBetweenAnIntentAndAMovedLine) {
    const auto source = dir_.write("carte/a.jpg", "photo");
    const auto target = dir_ / "quarantaine" / "files" / "a.jpg";
    ASSERT_TRUE(move_file_verified(source, test::output_root(dir_.path()), target, *journal_).has_value());
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(test::read_file(target), "photo");

    // Two lines are expected: "intent" before the rename and "moved" after it. Both carry the same
    // source, target and checksum of the content.
    const auto events = events_of(*journal_);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].state, "intent");
    EXPECT_EQ(events[1].state, "moved");
    for (const auto& event : events) {
        EXPECT_EQ(event.source, source.string());
        EXPECT_EQ(event.target, target.string());
        EXPECT_EQ(event.checksum, checksum_of("photo"));
    }
}

// The expected checksum is that of "photo" while the file holds "photo modifiée". The move is
// refused before any journal line is written: the source stays, no target is made, and the journal
// stays empty.
TEST_F(MoveFileVerifiedTest, RefusesASourceWhoseChecksumChangedWithoutJournalling) {
    const auto source = dir_.write("a.jpg", "photo modifiée");
    const auto target = dir_ / "q" / "a.jpg";
    const auto moved =
        move_file_verified(source, test::output_root(dir_.path()), target, *journal_, checksum_of("photo"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(platform::error_text(moved.error()), "Empreinte modifiée depuis l'aperçu : original conservé");
    EXPECT_TRUE(std::filesystem::exists(source));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(events_of(*journal_).empty());
}

// The "intent" line is written first, then the taken name is refused with already_exists. The
// journal ends at "intent" with no state after it, and both files keep their contents.
TEST_F(MoveFileVerifiedTest, LeavesBothFilesWhenTheTargetNameIsTaken) {
    const auto source = dir_.write("a.jpg", "source");
    const auto target = dir_.write("q/a.jpg", "déjà là");
    const auto moved = move_file_verified(source, test::output_root(dir_.path()), target, *journal_);
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(source), "source");
    EXPECT_EQ(test::read_file(target), "déjà là");
    const auto events = events_of(*journal_);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].state, "intent");
}

// /dev/shm stands for a second file system, and the test skips when it shares a device with the
// temporary folder. The move reports an error even though the copy succeeded: the target holds the
// verified copy, the source is kept, no ".zvkd-" temporary remains, and the journal records
// "copied_source_retained".
TEST_F(MoveFileVerifiedTest, CopiesAcrossFileSystemsAndKeepsTheSource) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoSecondFileSystem;
#else
    const test::SharedMemoryDir other;
    if (test::same_file_system(dir_.path(), other.path())) {
        GTEST_SKIP() << "/dev/shm and the temporary folder are one file system here";
    }
    const auto source = dir_.write("carte/a.jpg", "photo");
    const auto target = other.path() / "quarantaine" / "a.jpg";
    const auto moved =
        move_file_verified(source, test::output_root(other.path()), target, *journal_, checksum_of("photo"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(platform::error_text(moved.error()),
              "Copié et vérifié ; source conservée : déplacement entre volumes non qualifié pour préserver tous "
              "les flux Windows");
    EXPECT_EQ(test::read_file(source), "photo");
    EXPECT_EQ(test::read_file(target), "photo");
    EXPECT_TRUE(test::temporary_leftovers(target.parent_path()).empty());
    const auto events = events_of(*journal_);
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].state, "intent");
    EXPECT_EQ(events[1].state, "copied_source_retained");
    EXPECT_EQ(events[1].checksum, checksum_of("photo"));
#endif
}

// The limit is the journal's current size plus 10 bytes, so appending the first "intent" line
// fails with EFBIG. After the limit is lifted, the second move is still refused with
// kJournalUnavailable, which shows that a failed journal stays failed.
TEST_F(MoveFileVerifiedTest, MovesNothingOnceTheJournalHasFailed) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoWriteLimit;
#else
    const auto first = dir_.write("a.jpg", "a");
    const auto second = dir_.write("b.jpg", "b");
    {
        // The "intent" line of the first move cannot be written: a real write failure (EFBIG).
        const test::ScopedFileSizeLimit limit(std::filesystem::file_size(journal_->path()) + 10);
        const auto moved = move_file_verified(first, test::output_root(dir_.path()), dir_ / "q" / "a.jpg", *journal_);
        ASSERT_FALSE(moved.has_value());
    }
    const auto refused = move_file_verified(second, test::output_root(dir_.path()), dir_ / "q" / "b.jpg", *journal_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(platform::error_text(refused.error()), kJournalUnavailable);
    EXPECT_EQ(test::read_file(first), "a");
    EXPECT_EQ(test::read_file(second), "b");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "q" / "a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "q" / "b.jpg"));
#endif
}

// A symlink, a FIFO and a file carrying a user extended attribute are each refused before any
// journal line is written. The link stays a link and the tagged file stays in place.
TEST_F(MoveFileVerifiedTest, RefusesWhatTheSafeOpenRefusesBeforeJournalling) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    const auto real = dir_.write("reel/a.jpg", "photo");
    std::filesystem::create_symlink(real, dir_ / "lien.jpg");
    test::make_fifo(dir_ / "tube");
    const auto tagged = dir_.write("marque.jpg", "photo");
    ASSERT_TRUE(test::set_user_xattr(tagged)) << "the temporary folder refuses user attributes";
    for (const auto& source : {dir_ / "lien.jpg", dir_ / "tube", tagged}) {
        const auto moved =
            move_file_verified(source, test::output_root(dir_.path()), dir_ / "q" / source.filename(), *journal_);
        ASSERT_FALSE(moved.has_value()) << source;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "q" / source.filename())) << source;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "lien.jpg"));
    EXPECT_TRUE(std::filesystem::exists(tagged));
    EXPECT_TRUE(events_of(*journal_).empty());
#endif
}

}  // namespace
}  // namespace zv::core
