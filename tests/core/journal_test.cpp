/*
 * Tests the move journal that open_move_journal creates and append_journal_event extends with one
 * JSON line per step, under a manual clock override so that the "at" times are exact. The tests
 * cover the line layout, the sequence numbers, the form of the UTC time, the escaping of
 * backslashes, the refusal to open over an existing journal, the journal staying failed after one
 * cut write, and the refusal to open in a folder that accepts no new entries.
 */
#include "core/journal.hpp"

#include "core/file_fixtures.hpp"
#include "records/journal_event.hpp"
#include "runtime/clock.hpp"
#include "support/output_root.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace zv::core {
namespace {

using namespace std::chrono_literals;

// Used only as checksum text. The tests check that it is written and read back unchanged.
constexpr std::string_view kChecksum = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

runtime::WallTime utc(std::chrono::sys_days day, std::chrono::nanoseconds time_of_day) {
    // Midnight UTC of the day plus the offset. For example, 12h + 3min + 27s on 2024-06-15 gives
    // 2024-06-15T12:03:27.
    return runtime::WallTime(day) + time_of_day;
}

// A path as a JSON string spells it: a backslash (the Windows separator) written twice.
std::string json_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        // For example, D:\a becomes D:\\a, as the journal writes it.
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return escaped;
}

TEST(MoveJournal, WritesOneCompactLinePerStepNumberedFromOne) {
    const test::TempDir dir;
    const runtime::ManualClock clock(utc(std::chrono::year{2024} / 6 / 15, 12h + 3min + 27s));
    const runtime::ScopedClockOverride use_clock(clock);
    auto journal = open_move_journal(test::output_root(dir.path()), dir / "session" / "metadata", "op-1");
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->path(), dir / "session" / "metadata" / "journal.jsonl");
    for (int step = 0; step < 9; ++step) {
        // Nine intents and one finished event give ten lines. The last one carries sequence 10,
        // and its missing checksum is written as null.
        ASSERT_TRUE(append_journal_event(*journal, kJournalIntent, dir / "a.jpg", dir / "b.jpg", kChecksum));
    }
    ASSERT_TRUE(append_journal_event(*journal, kJournalFinished, dir / "q", dir / "q" / "s", std::nullopt));

    const auto lines = test::read_lines(journal->path());
    ASSERT_EQ(lines.size(), 10U);
    EXPECT_EQ(lines[9], "{\"version\":1,\"operationId\":\"op-1\",\"sequence\":10,\"state\":\"finished\",\"source\":\"" +
                            json_escaped((dir / "q").string()) + "\",\"target\":\"" +
                            json_escaped((dir / "q" / "s").string()) +
                            "\",\"checksum\":null,\"at\":\"2024-06-15T12:03:27+00:00\"}");
    const auto first = records::read_journal_event(lines[0]);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->sequence, 1U);
    EXPECT_EQ(first->checksum, std::optional<std::string>(kChecksum));
    // The file ends with a newline, so the last line is terminated like every other.
    EXPECT_EQ(test::read_file(journal->path()).back(), '\n');
}

TEST(MoveJournal, WritesTheUtcTimeWithTheFewestFractionDigitsAndEscapesBackslashes) {
    const test::TempDir dir;
    runtime::ManualClock clock(utc(std::chrono::year{2024} / 1 / 2, 500ms));
    const runtime::ScopedClockOverride use_clock(clock);
    auto journal = open_move_journal(test::output_root(dir.path()), dir.path(), "op");
    ASSERT_TRUE(journal.has_value());
    ASSERT_TRUE(append_journal_event(*journal, kJournalIntent, "D:\\Photos\\a.jpg", "b", std::nullopt));
    clock.set_wall(utc(std::chrono::year{2024} / 1 / 2, 100ns));
    ASSERT_TRUE(append_journal_event(*journal, kJournalMoved, "D:\\Photos\\a.jpg", "b", std::nullopt));

    const auto lines = test::read_lines(journal->path());
    ASSERT_EQ(lines.size(), 2U);
    // The source D:\Photos\a.jpg must appear in JSON as D:\\Photos\\a.jpg, which the C++ literal
    // spells with four backslashes per separator.
    EXPECT_NE(lines[0].find("\"source\":\"D:\\\\Photos\\\\a.jpg\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"at\":\"2024-01-02T00:00:00.500+00:00\""), std::string::npos) << lines[0];
    // 500 ms is written with three fraction digits (.500), while 100 ns needs all nine.
    EXPECT_NE(lines[1].find("\"at\":\"2024-01-02T00:00:00.000000100+00:00\""), std::string::npos) << lines[1];
}

TEST(MoveJournal, RefusesToOpenOverAnExistingJournal) {
    const test::TempDir dir;
    const auto existing = dir.write("journal.jsonl", "{\"ancien\":true}\n");
    const auto journal = open_move_journal(test::output_root(dir.path()), dir.path(), "op");
    ASSERT_FALSE(journal.has_value());
    // The open fails with already_exists, and the old content is left byte for byte.
    EXPECT_EQ(journal.error().kind(), platform::IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(existing), "{\"ancien\":true}\n");
}

TEST(MoveJournal, RefusesEveryLineAfterAFailedOneAndLeavesTheFileAsItWas) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoWriteLimit;
#else
    const test::TempDir dir;
    auto journal = open_move_journal(test::output_root(dir.path()), dir.path(), "op");
    ASSERT_TRUE(journal.has_value());
    ASSERT_TRUE(append_journal_event(*journal, kJournalIntent, "a", "b", kChecksum));
    ASSERT_TRUE(append_journal_event(*journal, kJournalMoved, "a", "b", kChecksum));
    {
        // Room for a few more bytes only: the third line is cut by a real write failure (EFBIG).
        const test::ScopedFileSizeLimit limit(std::filesystem::file_size(journal->path()) + 20);
        const auto third = append_journal_event(*journal, kJournalIntent, "c", "d", kChecksum);
        ASSERT_FALSE(third.has_value());
        EXPECT_TRUE(journal->failed());
    }
    const std::string after_failure = test::read_file(journal->path());
    // The partial bytes stay in the file and count as a third line.
    EXPECT_EQ(test::read_lines(journal->path()).size(), 3U);  // two lines and the cut one

    // Once failed, the journal refuses every later line with kJournalUnavailable and writes
    // nothing. The sequence stays at 3, the number the failed line took.
    const auto fourth = append_journal_event(*journal, kJournalMoved, "c", "d", kChecksum);
    ASSERT_FALSE(fourth.has_value());
    EXPECT_EQ(platform::error_text(fourth.error()), kJournalUnavailable);
    EXPECT_EQ(journal->sequence(), 3U);
    EXPECT_EQ(test::read_file(journal->path()), after_failure);
#endif
}

TEST(MoveJournal, CannotBeOpenedInAFolderThatRefusesNewEntries) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoReadOnlyFolder;
#else
    // No journal file may be left behind in the read-only folder after the failed open.
    const auto journal = open_move_journal(test::output_root(test::kReadOnlyFolder), test::kReadOnlyFolder, "op");
    ASSERT_FALSE(journal.has_value());
    EXPECT_FALSE(std::filesystem::exists(test::kReadOnlyFolder / "journal.jsonl"));
#endif
}

}  // namespace
}  // namespace zv::core
