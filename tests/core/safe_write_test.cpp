/*
 * Tests of the exporting writes: each call gets an output root and a target below it and must
 * either leave exactly the expected file or nothing at all. Most tests end by checking
 * `temporary_leftovers` in the target folder, so a staged temporary that outlives a failure shows
 * up. Group writes run in order: open the folder chain, stage one write per file, optionally
 * verify some of them, then hand the whole staged vector to `write_unique_files`, which names the
 * files and empties the vector. Numbered names and Markdown link encoding are checked as pure
 * functions over tables of cases.
 */
#include "core/safe_write.hpp"

#include "core/file_fixtures.hpp"
#include "core/file_ops.hpp"
#include "core/safe_copy.hpp"
#include "platform/process_limits.hpp"
#include "support/output_root.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zv::core {
namespace {

using platform::IoErrorKind;

TEST(WriteFileVerified, CreatesMissingFoldersAndLeavesOnlyTheFile) {
    const test::TempDir dir;
    const auto target = dir / "Export" / "Juin" / "rapport.md";
    // Neither "Export" nor "Juin" exists yet, so the write must create both folders below the
    // output root before the file.
    ASSERT_TRUE(write_file_verified(test::output_root(dir.path()), target, "# Rapport\n").has_value());
    EXPECT_EQ(test::read_file(target), "# Rapport\n");
    // Only the target's own folder is checked, because that is where a staged temporary would sit
    // next to the final name.
    EXPECT_TRUE(test::temporary_leftovers(target.parent_path()).empty());
}

TEST(WriteFileVerified, NeverReplacesAnExistingFile) {
    const test::TempDir dir;
    const auto target = dir.write("rapport.md", "original");
    // The target already holds "original", so the verified write must fail rather than overwrite
    // it.
    const auto written = write_file_verified(test::output_root(dir.path()), target, "nouveau");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(target), "original");
    EXPECT_TRUE(test::temporary_leftovers(dir.path()).empty());
}

TEST(WriteFileVerified, FailsInAFolderThatRefusesNewEntriesAndLeavesNothing) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoReadOnlyFolder;
#else
    // sysfs refuses new entries to every user, root included.
    const auto target = test::kReadOnlyFolder / "zv-rapport.md";
    // The output root is the refusing folder itself, so the failure comes from creating the entry,
    // not from a path outside the root.
    const auto written = write_file_verified(test::output_root(test::kReadOnlyFolder), target, "contenu");
    ASSERT_FALSE(written.has_value());
    // The OS error text is streamed so that a wrong kind shows which error was actually met.
    EXPECT_EQ(written.error().kind(), IoErrorKind::permission_denied) << platform::error_text(written.error());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(test::temporary_leftovers(test::kReadOnlyFolder).empty());
#endif
}

TEST(WriteFileVerified, RefusesALinkOnTheWayToTheTarget) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "reel");
    std::filesystem::create_directory_symlink(dir / "reel", dir / "lien");
    // The path passes through "lien", a link to "reel"; writing through it would put "a.md" in
    // "reel", which must stay empty.
    const auto written = write_file_verified(test::output_root(dir.path()), dir / "lien" / "a.md", "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "reel"));
}

TEST(FileSizeLimitDeathTest, AWriteOrACopyPastTheLimitFailsAsOnAFullDiskAndTheProcessGoesOn) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoWriteLimit;
#else
    // The threadsafe style re-runs the test binary for the child, so the child starts from the
    // program's own start-up state, not from a forked copy of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit is 64 KiB, and the content below is 3 × 65536 = 196608 bytes, so both the write
    // and the copy must cross it.
    constexpr rlim_t limit_bytes = 64 * 1024;
    const test::TempDir dir;
    const std::string content(3 * limit_bytes, 'z');
    const auto source = dir.write("rushes/a.mov", content);
    // In a child, which the limit would otherwise end: the signal state is the one the program sets
    // at its start, and the child tells how each write failed before it exits normally.
    EXPECT_EXIT(
        {
            platform::write_past_file_size_limit_fails();
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limit_bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
            const auto written = write_file_verified(test::output_root(dir.path()), dir / "export" / "a.mov", content);
            const auto copied = copy_file_verified(source, test::output_root(dir.path()), dir / "copie" / "a.mov");
            const bool failed = !written && !copied;
            if (failed) {
                // Both errors go to stderr, where the expected pattern after the macro must find
                // "File too large" for the write and then for the copy.
                std::cerr << "write: " << platform::error_text(written.error())
                          << "; copy: " << platform::error_text(copied.error()) << std::endl;
            }
            const bool nothing_left =
                test::temporary_leftovers(dir / "export").empty() && test::temporary_leftovers(dir / "copie").empty() &&
                !std::filesystem::exists(dir / "export" / "a.mov") && !std::filesystem::exists(dir / "copie" / "a.mov");
            std::exit(failed && nothing_left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "write: File too large \\(os error 27\\); copy: File too large \\(os error 27\\)");
#endif
}

// The number goes before the last dot only: "archive.tar.gz" with 1 gives "archive.tar_1.gz", 0
// leaves the name unchanged, and a leading-dot name such as ".notes" counts as having no
// extension.
TEST(NumberedFileName, PutsTheNumberBeforeTheLastExtension) {
    struct Case {
        std::string_view name;
        unsigned n;
        std::string_view expected;
    };
    const Case cases[] = {
        {"rapport.md", 0, "rapport.md"}, {"rapport.md", 2, "rapport_2.md"}, {"archive.tar.gz", 1, "archive.tar_1.gz"},
        {".notes", 1, ".notes_1"},       {"LISEZMOI", 1, "LISEZMOI_1"},     {"photo.jpg", 9999, "photo_9999.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected) << c.name << " " << c.n;
    }
}

TEST(WriteUniqueFile, TakesTheFirstFreeNumberedNameAndLeavesTakenOnesAlone) {
    const test::TempDir dir;
    dir.write("rapport.md", "premier");
    dir.write("rapport_1.md", "second");
    // "rapport.md" and "rapport_1.md" are taken, so the first free name is "rapport_2.md"; both
    // taken files must keep their contents.
    const auto written = write_unique_file(test::output_root(dir.path()), dir / "rapport.md", "troisième");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, dir / "rapport_2.md");
    EXPECT_EQ(test::read_file(dir / "rapport_2.md"), "troisième");
    EXPECT_EQ(test::read_file(dir / "rapport.md"), "premier");
    EXPECT_EQ(test::read_file(dir / "rapport_1.md"), "second");
    EXPECT_TRUE(test::temporary_leftovers(dir.path()).empty());
}

TEST(WriteUniqueFile, GivesUpAfterTenThousandTakenNames) {
    ZV_SKIP_ON_WINDOWS(
        "too slow under Wine (ten thousand files take half a minute there); the limit is portable code, "
        "checked by the Linux run");
    const test::TempDir dir;
    std::ofstream(dir / "a.txt").put('0');
    // With "a.txt" and "a_1.txt" to "a_9999.txt" present, all ten thousand candidate names are
    // taken.
    for (unsigned n = 1; n <= 9999; ++n) {
        std::ofstream(dir / numbered_file_name("a.txt", n)).put('0');
    }
    const auto written = write_unique_file(test::output_root(dir.path()), dir / "a.txt", "contenu");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(platform::error_text(written.error()), "Trop de collisions de noms");
    EXPECT_TRUE(test::temporary_leftovers(dir.path()).empty());
    // The last numbered name tried is left as it was, holding the single byte '0'.
    EXPECT_EQ(test::read_file(dir / "a_9999.txt"), "0");
}

// Fixture that runs a whole staged group through `write_group`; `corrupt_` and `verified_first_`
// pick which faults and early checks the group sees.
class WriteUniqueFiles : public ::testing::Test {
protected:
    // The files staged in the folder, then written as one group.
    std::vector<platform::IoResult<std::string>> write_group(
        const std::vector<std::pair<std::string, std::string>>& files) {
        const auto folder = open_directory_chain(dir_.path());
        EXPECT_TRUE(folder.has_value());
        std::vector<StagedWrite> staged;
        for (const auto& [name, content] : files) {
            auto file = stage_unique_write(*folder, name, content);
            EXPECT_TRUE(file.has_value());
            staged.push_back(std::move(*file));
        }
        // Only `staged[1]` is changed, so a test that sets `corrupt_` must pass at least two
        // files.
        if (corrupt_) {
            // The storage gives back other bytes than those written for the second file.
            EXPECT_TRUE(platform::write_handle(staged[1].temp.handle(), std::as_bytes(std::span("!", 1))));
        }
        // Bounded by both sizes, so an empty `verified_first_` verifies nothing early and the
        // group does all the checking.
        for (std::size_t i = 0; i < staged.size() && i < verified_first_.size(); ++i) {
            if (verified_first_[i]) {
                EXPECT_TRUE(verify_staged_write(staged[i]).has_value()) << i;
            }
        }
        auto outcomes = write_unique_files(*folder, staged);
        // `write_unique_files` takes the staged writes, leaving the vector empty.
        EXPECT_TRUE(staged.empty());
        return outcomes;
    }

    test::TempDir dir_;
    bool corrupt_ = false;
    std::vector<bool> verified_first_;  // by file: flushed and read back on its own before the group
};

TEST_F(WriteUniqueFiles, NamesEachFileOfTheGroupWithoutReplacingAnything) {
    // The names are the same whether the files were verified one by one beforehand or by the group.
    const std::vector<std::vector<bool>> verified_first = {{}, {true, true, true}, {true, false, true}};
    for (const auto& verified : verified_first) {
        // The folder is rebuilt for each run so that the names written by the previous run do not
        // push the numbers up.
        std::filesystem::remove_all(dir_.path());
        std::filesystem::create_directories(dir_.path());
        dir_.write("a.jpg", "déjà là");
        verified_first_ = verified;
        const auto outcomes = write_group({{"a.jpg", "premier"}, {"b.jpg", "second"}, {"a.jpg", "troisième"}});
        ASSERT_EQ(outcomes.size(), 3u);
        // "a.jpg" already exists, so the first "a.jpg" becomes "a_1.jpg", "b.jpg" is free, and the
        // second "a.jpg" becomes "a_2.jpg": names given within the group count as taken.
        const char* expected[][2] = {{"a_1.jpg", "premier"}, {"b.jpg", "second"}, {"a_2.jpg", "troisième"}};
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            ASSERT_TRUE(outcomes[i].has_value()) << i;
            EXPECT_EQ(*outcomes[i], expected[i][0]);
            EXPECT_EQ(test::read_file(dir_ / expected[i][0]), expected[i][1]);
        }
        EXPECT_EQ(test::read_file(dir_ / "a.jpg"), "déjà là");
        EXPECT_TRUE(test::temporary_leftovers(dir_.path()).empty());
    }
}

TEST_F(WriteUniqueFiles, AFileThatDoesNotReadBackIsNeitherNamedNorLeftBehind) {
    corrupt_ = true;
    const auto outcomes = write_group({{"a.jpg", "premier"}, {"b.jpg", "second"}, {"c.jpg", "troisième"}});
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].has_value());
    ASSERT_FALSE(outcomes[1].has_value());
    EXPECT_EQ(platform::error_text(outcomes[1].error()), "Vérification de l'export échouée");
    EXPECT_TRUE(outcomes[2].has_value());
    // The failed middle file gets no name, while the third file is still written under its own
    // name.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b.jpg"));
    EXPECT_EQ(test::read_file(dir_ / "c.jpg"), "troisième");
    EXPECT_TRUE(test::temporary_leftovers(dir_.path()).empty());
}

TEST(VerifyStagedWrite, AFileThatDoesNotReadBackStaysUnverifiedAndLeavesNothing) {
    test::TempDir dir;
    const auto folder = open_directory_chain(dir.path());
    ASSERT_TRUE(folder.has_value());
    auto sound = stage_unique_write(*folder, "a.jpg", "premier");
    auto corrupted = stage_unique_write(*folder, "b.jpg", "second");
    ASSERT_TRUE(sound.has_value());
    ASSERT_TRUE(corrupted.has_value());
    // Appending "!" to the staged temporary makes its bytes differ from "second", so reading it
    // back must fail.
    ASSERT_TRUE(platform::write_handle(corrupted->temp.handle(), std::as_bytes(std::span("!", 1))));

    EXPECT_TRUE(verify_staged_write(*sound).has_value());
    EXPECT_TRUE(sound->verified);
    const auto refused = verify_staged_write(*corrupted);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(platform::error_text(refused.error()), "Vérification de l'export échouée");
    // A failed verification leaves the flag false rather than setting it.
    EXPECT_FALSE(corrupted->verified);
    close_temp_file(sound->temp);
    close_temp_file(corrupted->temp);
    // Once both temporaries are closed the folder is empty: staging made no named entry, verified
    // or not.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// With no files the fixture's loops do nothing, and the group gives back no outcomes.
TEST_F(WriteUniqueFiles, AnEmptyGroupWritesNothing) { EXPECT_TRUE(write_group({}).empty()); }

TEST(EncodeMarkdownLink, EscapesTheTextAndPercentEncodesTheLink) {
    struct Case {
        std::string_view name;
        std::string_view line;
    };
    // In the text, Markdown characters are escaped with backslashes and <, & and > with entities;
    // in the link, spaces, UTF-8 bytes, tabs and reserved characters are percent-encoded while '~'
    // stays as it is.
    const Case cases[] = {
        {"photo 1_b.jpg", "![photo 1\\_b.jpg](photo%201_b.jpg)\n"},
        {"été.jpg", "![été.jpg](%C3%A9t%C3%A9.jpg)\n"},
        {"<a&b>*[c]`", "![&lt;a&amp;b&gt;\\*\\[c\\]\\`](%3Ca%26b%3E%2A%5Bc%5D%60)\n"},
        {"a\tb\xc2\x85"
         "c~",
         "![a b c~](a%09b%C2%85c~)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_markdown_link(c.name), c.line) << c.name;
    }
}

}  // namespace
}  // namespace zv::core
