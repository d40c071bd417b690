/*
 * Checks the reading of a Linux mountinfo table in three layers. unescape_mount_field undoes the
 * backslash-octal escapes in one field. parse_mount_line splits a line around its lone "-"
 * separator. read_mount_table applies that parsing to a whole file, dropping unreadable lines
 * while keeping order. A missing file surfaces as an IoError of kind not_found.
 */
#include "platform/mount_table.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::platform {
namespace {

TEST(MountTableTest, OnlyBackslashAndThreeOctalDigitsAreUndone) {
    // Worked values: "\\040" is 4*8 = 32, a space, and "\\134" is 1*64 + 3*8 + 4 = 92, a
    // backslash. A sequence with a non-octal digit, fewer than three digits or a trailing
    // backslash stays exactly as written.
    const struct {
        std::string_view field;
        std::string text;
    } cases[] = {
        {"/media/CARTE\\040A", "/media/CARTE A"},
        {"\\011tab\\134", "\ttab\\"},
        {"/a\\0401\\040", "/a 1 "},
        {"/a\\08x", "/a\\08x"},  // 8 is no octal digit
        {"/a\\04", "/a\\04"},    // cut short at the end
        {"/a\\", "/a\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unescape_mount_field(c.field), c.text) << c.field;
    }
}

TEST(MountTableTest, ReadsTheFieldsAroundTheSeparatorWhateverTheOptionalFields) {
    // Any number of optional fields ("shared:1 master:2") may sit between the mount options and
    // "-". The device "8:17" yields both the text and major 8 with minor 17.
    const auto entry = parse_mount_line(
        "90 27 8:17 /photos /media/CARTE\\040A rw,relatime shared:1 master:2 - vfat /dev/sdb1 rw,fmask=0022");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, 90u);
    EXPECT_EQ(entry->device, "8:17");
    EXPECT_EQ(entry->major, 8u);
    EXPECT_EQ(entry->minor, 17u);
    EXPECT_EQ(entry->root, "/photos");
    EXPECT_EQ(entry->mount_point, "/media/CARTE A");
    EXPECT_EQ(entry->type, "vfat");
    EXPECT_EQ(entry->source, "/dev/sdb1");

    // With no optional fields the separator follows the mount options directly, and the major can
    // be 0.
    const auto without_options = parse_mount_line("25 1 0:22 / /proc rw - proc proc");
    ASSERT_TRUE(without_options.has_value());
    EXPECT_EQ(without_options->major, 0u);
    EXPECT_EQ(without_options->source, "proc");
}

TEST(MountTableTest, RefusesALineThatLacksAField) {
    // Each line either lacks a required field or has a field that does not parse as a number, such
    // as "sdb1" in place of major:minor.
    const std::string_view lines[] = {
        "",
        "90 27 8:17 / /media/a rw",                   // no separator
        "90 27 8:17 / /media/a - vfat /dev/sdb1 rw",  // no mount options before the separator
        "90 27 8:17 / /media/a rw - vfat",            // no source
        "90 27 sdb1 / /media/a rw - vfat /dev/sdb1 rw",
        "9O 27 8:17 / /media/a rw - vfat /dev/sdb1 rw",  // a letter O in the mount id
    };
    for (const auto line : lines) {
        EXPECT_FALSE(parse_mount_line(line).has_value()) << line;
    }
}

TEST(MountTableTest, ReadingKeepsTheOrderAndSkipsUnreadableLines) {
    const test::TempDir dir;
    // The unreadable middle line is skipped rather than failing the whole read.
    const auto table = dir.write("mountinfo",
                                 "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "garbage\n"
                                 "90 27 8:17 / /media/b rw - vfat /dev/sdb1 rw\n");
    const auto entries = read_mount_table(table);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].mount_point, "/");
    EXPECT_EQ((*entries)[1].mount_point, "/media/b");

    const auto missing = read_mount_table(dir / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::not_found);
}

}  // namespace
}  // namespace zv::platform
