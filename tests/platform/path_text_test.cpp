#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(PathTextTest, StrictUtf8) {
    const struct {
        std::string_view bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"photo.jpg", true},
        {"\xC3\xA9t\xC3\xA9", true},            // été
        {"\xF0\x9F\x93\xB7", true},             // a four-byte character
        {"\xC0\xAF", false},                    // overlong "/"
        {"\xE0\x80\xAF", false},                // overlong "/" in three bytes
        {"\xED\xA0\x80", false},                // a lone surrogate
        {"\xF4\x90\x80\x80", false},            // above U+10FFFF
        {"\xC3", false},                        // cut short
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(PathTextTest, BadSequencesShowAsReplacementCharacters) {
    EXPECT_EQ(lossy_utf8("a\xFF" "b\xC3\xA9"), "a\xEF\xBF\xBD" "b\xC3\xA9");
    EXPECT_EQ(display_path(std::filesystem::path("/cartes/\xC0\xAF")), "/cartes/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PathTextTest, Utf16LengthCountsSurrogatePairs) {
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("\xC3\xA9"), 1u);
    EXPECT_EQ(utf16_length("\xF0\x9F\x93\xB7"), 2u);
}

TEST(PathTextTest, DisplayJoinUsesTheNativeSeparator) {
    EXPECT_EQ(join_display("", "a.jpg"), "a.jpg");
    EXPECT_EQ(join_display("DCIM/100", "a.jpg"), "DCIM/100/a.jpg");
}

}  // namespace
}  // namespace zv::platform
