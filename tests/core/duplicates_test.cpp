#include "core/duplicates.hpp"

#include "core/checksum.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::core {
namespace {

namespace fs = std::filesystem;

std::string checksum_of(std::string_view content) { return to_hex(sha256_bytes(content)); }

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
            const std::vector<std::string> files = {(dir / "f/a/ten.jpg").string(), (dir / "f/b/ten.jpg").string(),
                                                    (dir / "f/ten-copy.jpg").string()};
            EXPECT_EQ(group.files, files) << "ascending path order, component by component";
        } else {
            EXPECT_EQ(group.count, 2U);
            EXPECT_EQ(group.checksum, checksum_of(twenty));
        }
    }
}

TEST(ScanDuplicateGroups, ReportsAFolderWithoutDuplicatesAndRefusesLinksAndSpecialFiles) {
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
              (std::vector<std::string>{(dir / "f/a.mov").string(), (dir / "f/c.mov").string()}));
}

}  // namespace
}  // namespace zv::core
