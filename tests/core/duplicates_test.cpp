#include "core/core_fixtures.hpp"
#include "core/duplicates.hpp"

#include "core/checksum.hpp"
#include "file_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;

// A path as the reports give it: in the system's own separators.
std::string reported_path(fs::path path) { return path.make_preferred().string(); }

TEST(ScanDuplicateGroups, GroupsEqualContentByLargestSavingFirst) {
    const test::TempDir dir;
    const std::string ten(10, 'a');
    const std::string twenty(20, 'b');
    dir.write("f/b/ten.jpg", ten);
    dir.write("f/a/ten.jpg", ten);
    dir.write("f/ten-copy.jpg", ten);
    dir.write("f/twenty1.mov", twenty);
    dir.write("f/sub/twenty2.mov", twenty);
    dir.write("f/same-size-1.txt", std::string(20, 'c'));  // the size of twenty, not its content
    dir.write("f/unique.txt", "only one of its size");
    dir.write("f/empty1", "");
    dir.write("f/x/empty2", "");

    const auto report = scan_duplicate_groups(dir / "f");
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(report->total_files, 9U);
    EXPECT_EQ(report->duplicate_groups, 3U);
    EXPECT_EQ(report->redundant_files, 4U);
    EXPECT_EQ(report->recoverable_bytes, 40U);
    ASSERT_EQ(report->groups.size(), 3U);

    const auto& empty = report->groups[2];
    EXPECT_EQ(empty.checksum, checksum_of("")) << "the group that frees nothing comes last";
    EXPECT_EQ(empty.size_bytes, 0U);
    EXPECT_EQ(empty.recoverable_bytes, 0U);
    for (const auto& group : {report->groups[0], report->groups[1]}) {
        EXPECT_EQ(group.recoverable_bytes, 20U);
        if (group.size_bytes == 10) {
            EXPECT_EQ(group.count, 3U);
            EXPECT_EQ(group.checksum, checksum_of(ten));
            const std::vector<std::string> files = {reported_path(dir / "f/a/ten.jpg"),
                                                    reported_path(dir / "f/b/ten.jpg"),
                                                    reported_path(dir / "f/ten-copy.jpg")};
            EXPECT_EQ(group.files, files) << "ascending path order, component by component";
        } else {
            EXPECT_EQ(group.count, 2U);
            EXPECT_EQ(group.checksum, checksum_of(twenty));
        }
    }
}

TEST(ScanDuplicateGroups, ReportsAFolderWithoutDuplicatesAndRefusesLinksAndSpecialFiles) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    const test::TempDir dir;
    dir.write("f/a.jpg", "one");
    dir.write("f/b.jpg", "two");
    const auto clean = scan_duplicate_groups(dir / "f");
    ASSERT_TRUE(clean.has_value());
    EXPECT_EQ(clean->total_files, 2U);
    EXPECT_TRUE(clean->groups.empty());
    EXPECT_EQ(clean->recoverable_bytes, 0U);

    fs::create_directory_symlink(dir / "f", dir / "f" / "boucle");
    const auto linked = scan_duplicate_groups(dir / "f");
    ASSERT_FALSE(linked.has_value());
    EXPECT_TRUE(linked.error().starts_with("Inventaire incomplet : " + (dir / "f" / "boucle").string()))
        << linked.error();

    EXPECT_FALSE(scan_duplicate_groups(dir / "absent").has_value());
}

TEST(ScanDuplicateGroups, TellsApartLargeFilesThatDifferOnlyAfterTheirStart) {
    const test::TempDir dir;
    const std::string start(100'000, 's');
    dir.write("f/a.mov", start + "fin A");
    dir.write("f/b.mov", start + "fin B");
    dir.write("f/c.mov", start + "fin A");
    dir.write("f/d.mov", "autre debut" + std::string(100'005 - 11, 'x'));  // same size, another start
    const auto report = scan_duplicate_groups(dir / "f");
    ASSERT_TRUE(report.has_value()) << report.error();
    ASSERT_EQ(report->groups.size(), 1U);
    EXPECT_EQ(report->groups[0].checksum, checksum_of(start + "fin A"));
    EXPECT_EQ(report->groups[0].files,
              (std::vector<std::string>{reported_path(dir / "f/a.mov"), reported_path(dir / "f/c.mov")}));
}

// Contents of one size: the same bytes, then the same with the first byte changed, then with the
// last byte changed. Only the middle of the page, its end, or the rest of a long file tells them
// apart, so a finder that trusts its first read too far, or reads too little, groups them wrongly.
std::vector<std::string> variants_of_size(std::size_t size) {
    std::string base(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        base[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    }
    std::string first_changed = base;
    first_changed.front() = '#';
    std::string last_changed = base;
    last_changed.back() = '#';
    return {base, first_changed, last_changed};
}

// The folders the files are spread over: the root, two levels, and a branch deeper than the
// cursor keeps open, so that files are opened after climbing back out of it.
std::vector<std::string> spread_folders() {
    std::string deep = "p";
    for (int level = 0; level < 70; ++level) {
        deep += "/d";
    }
    return {"", "a/", "a/b/", deep + "/", "z/"};
}

TEST(ScanDuplicateGroups, GroupsExactlyTheFilesOfEqualWholeContentOnEitherSideOfTheFirstPage) {
    const test::TempDir dir;
    const auto folders = spread_folders();
    // Content -> the files that hold it; the groups expected are the contents held more than once.
    std::map<std::string, std::vector<fs::path>> holders;
    std::size_t written = 0;
    for (const std::size_t size : {1U, 4095U, 4096U, 4097U, 70'000U, 5U << 20U}) {
        const auto variants = variants_of_size(size);
        // Three copies of the base, one of the first byte changed, two of the last byte changed.
        for (const std::size_t variant : {0U, 0U, 0U, 1U, 2U, 2U}) {
            const std::string name = folders[written % folders.size()] + "f" + std::to_string(written) + ".raw";
            holders[variants[variant]].push_back(dir.write("f/" + name, variants[variant]));
            ++written;
        }
    }
    std::vector<DuplicateGroup> expected;
    for (auto& [content, files] : holders) {
        if (files.size() < 2) {
            continue;
        }
        std::ranges::sort(files, [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
        DuplicateGroup group{
            checksum_of(content), content.size(), files.size(), (files.size() - 1) * content.size(), {}};
        for (const auto& file : files) {
            group.files.push_back(reported_path(file));
        }
        expected.push_back(group);
    }
    std::ranges::sort(expected, {}, &DuplicateGroup::checksum);
    std::uint64_t expected_redundant = 0;
    for (const auto& group : expected) {
        expected_redundant += group.count - 1;
    }

    // The folder as chosen, and with a trailing separator: the files are named the same way.
    for (const std::string& root :
         {(dir / "f").string(), (dir / "f").string() + static_cast<char>(fs::path::preferred_separator)}) {
        SCOPED_TRACE(root);
        const auto report = scan_duplicate_groups(root);
        ASSERT_TRUE(report.has_value()) << report.error();
        EXPECT_EQ(report->total_files, written);
        EXPECT_EQ(report->duplicate_groups, expected.size());
        EXPECT_EQ(report->redundant_files, expected_redundant);
        EXPECT_TRUE(std::ranges::is_sorted(report->groups, std::greater<>(), &DuplicateGroup::recoverable_bytes));
        auto groups = report->groups;
        std::ranges::sort(groups, {}, &DuplicateGroup::checksum);
        EXPECT_EQ(groups, expected);
    }
}

TEST(ScanDuplicateGroups, ReadsOnlyFilesOfASharedSizeAndEndsAtTheFirstThatCannotBeRead) {
    const test::TempDir dir;
    for (int i = 0; i < 40; ++i) {
        dir.write("f/lot/" + std::to_string(i) + ".jpg", "photo " + std::to_string(i % 10 + 10));
    }
    const auto marked = dir.write("f/marque.jpg", "extended attributes refused when read");
    if (!test::set_user_xattr(marked)) {
        GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    }
    const auto unread = scan_duplicate_groups(dir / "f");
    ASSERT_TRUE(unread.has_value()) << "a file whose size is unique is never opened: " << unread.error();
    EXPECT_EQ(unread->total_files, 41U);
    EXPECT_EQ(unread->duplicate_groups, 10U);
    EXPECT_EQ(unread->redundant_files, 30U);

    dir.write("f/lot/same-size.jpg", std::string(test::read_file(marked).size(), 'x'));
    const auto refused = scan_duplicate_groups(dir / "f");
    ASSERT_FALSE(refused.has_value()) << "no partial report";
    EXPECT_EQ(refused.error(), "Flux alternatifs Windows : copie complète non prise en charge, original conservé");
}

}  // namespace
}  // namespace zv::core
