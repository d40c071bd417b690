#include "core/safe_write.hpp"

#include "core/file_fixtures.hpp"
#include "core/file_ops.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zv::core {
namespace {

using platform::IoErrorKind;

TEST(WriteFileVerified, CreatesMissingFoldersAndLeavesOnlyTheFile) {
    const test::TempDir dir;
    const auto target = dir / "Export" / "Juin" / "rapport.md";
    ASSERT_TRUE(write_file_verified(target, "# Rapport\n").has_value());
    EXPECT_EQ(test::read_file(target), "# Rapport\n");
    EXPECT_TRUE(test::temporary_leftovers(target.parent_path()).empty());
}

TEST(WriteFileVerified, NeverReplacesAnExistingFile) {
    const test::TempDir dir;
    const auto target = dir.write("rapport.md", "original");
    const auto written = write_file_verified(target, "nouveau");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(target), "original");
    EXPECT_TRUE(test::temporary_leftovers(dir.path()).empty());
}

TEST(WriteFileVerified, FailsInAFolderThatRefusesNewEntriesAndLeavesNothing) {
    // sysfs refuses new entries to every user, root included.
    const auto target = test::kReadOnlyFolder / "zv-rapport.md";
    const auto written = write_file_verified(target, "contenu");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), IoErrorKind::permission_denied) << platform::error_text(written.error());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(test::temporary_leftovers(test::kReadOnlyFolder).empty());
}

TEST(WriteFileVerified, RefusesALinkOnTheWayToTheTarget) {
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "reel");
    std::filesystem::create_directory_symlink(dir / "reel", dir / "lien");
    const auto written = write_file_verified(dir / "lien" / "a.md", "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "reel"));
}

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
    const auto written = write_unique_file(dir / "rapport.md", "troisième");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, dir / "rapport_2.md");
    EXPECT_EQ(test::read_file(dir / "rapport_2.md"), "troisième");
    EXPECT_EQ(test::read_file(dir / "rapport.md"), "premier");
    EXPECT_EQ(test::read_file(dir / "rapport_1.md"), "second");
    EXPECT_TRUE(test::temporary_leftovers(dir.path()).empty());
}

TEST(WriteUniqueFile, GivesUpAfterTenThousandTakenNames) {
    const test::TempDir dir;
    std::ofstream(dir / "a.txt").put('0');
    for (unsigned n = 1; n <= 9999; ++n) {
        std::ofstream(dir / numbered_file_name("a.txt", n)).put('0');
    }
    const auto written = write_unique_file(dir / "a.txt", "contenu");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(platform::error_text(written.error()), "Trop de collisions de noms");
    EXPECT_TRUE(test::temporary_leftovers(dir.path()).empty());
    EXPECT_EQ(test::read_file(dir / "a_9999.txt"), "0");
}

TEST(EncodeMarkdownLink, EscapesTheTextAndPercentEncodesTheLink) {
    struct Case {
        std::string_view name;
        std::string_view line;
    };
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
