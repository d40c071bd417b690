#include "platform/path_text.hpp"
#include "platform/removable_volumes.hpp"
#include "text/fill.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

// The Windows query's answer as PowerShell prints it, read on any system.
namespace zv::platform {
namespace {

TEST(RemovableDriveLinesTest, EachDriveLineGivesOneDrive) {
    const auto drives = parse_removable_drive_lines(
        "E:|CARTE|32000000000|20500000000\r\n"
        "F:||| \r\n"
        "G:|  EOS_DIGITAL  |abc|12\r\n"
        "\r\n"
        "sans deux-points|X|1|1\n"
        "|vide|1|1\n"
        "H:|EXTRA|1|2|3|4");
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(display_path(drives[0].mount_point), "E:\\");
    EXPECT_EQ(drives[0].label, "CARTE");
    EXPECT_EQ(drives[0].size_bytes, 32000000000u);
    EXPECT_EQ(drives[0].free_bytes, 20500000000u);
    // A reader slot without a medium: no label, no size.
    EXPECT_EQ(drives[1].label, "");
    EXPECT_EQ(drives[1].size_bytes, std::nullopt);
    EXPECT_EQ(drives[1].free_bytes, std::nullopt);
    EXPECT_EQ(drives[2].label, "EOS_DIGITAL");
    EXPECT_EQ(drives[2].size_bytes, std::nullopt);
    EXPECT_EQ(drives[2].free_bytes, 12u);
    EXPECT_EQ(display_path(drives[3].mount_point), "H:\\");
    EXPECT_EQ(drives[3].free_bytes, 2u);
}

// The size and the free space are read as decimal numbers as they stand in their fields: white
// space inside the line is part of the field and makes it unreadable; a sign, a fraction or an
// exponent is read as written.
TEST(RemovableDriveLinesTest, NumberFieldsAreReadAsTheyStand) {
    const struct {
        std::string_view field;
        std::optional<double> bytes;
    } cases[] = {
        {"64000000000", 64e9},
        {" 64000000000 ", std::nullopt},
        {" 64000000000", std::nullopt},
        {"64000000000 ", std::nullopt},
        {"64000000000\t", std::nullopt},
        {"-5", -5.0},
        {"+5", 5.0},
        {"20500000000.5", 20500000000.5},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"5 Go", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto drives = parse_removable_drive_lines(text::fill("E:|CARTE|{}|{}|fin\r\n", {c.field, c.field}));
        ASSERT_EQ(drives.size(), 1u) << "\"" << c.field << "\"";
        EXPECT_EQ(drives[0].size_bytes, c.bytes) << "size \"" << c.field << "\"";
        EXPECT_EQ(drives[0].free_bytes, c.bytes) << "free space \"" << c.field << "\"";
    }
}

TEST(RemovableDriveLinesTest, NoAnswerIsNoDrive) {
    EXPECT_TRUE(parse_removable_drive_lines("").empty());
    EXPECT_TRUE(parse_removable_drive_lines("Get-CimInstance : accès refusé\r\n").empty());
}

}  // namespace
}  // namespace zv::platform
