/*
 * Checks white-space detection, trimming and placeholder filling against literal inputs and their
 * expected outputs. Each row of a table is checked on its own, so one failing input does not hide
 * the others.
 */
#include "text/blank.hpp"
#include "text/fill.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::text {
namespace {

TEST(Blank, OnlyUnicodeWhiteSpaceIsBlank) {
    const struct {
        std::string_view text;
        bool blank;
    } cases[] = {
        {"", true},
        {" \t\r\n\v\f", true},
        {"\xC2\xA0\xE2\x80\x83\xE3\x80\x80", true},  // no-break space, em space, ideographic space
        {"\xC2\x85\xE2\x80\xA8", true},              // next line, line separator
        {"\xE2\x80\x8B", false},                     // zero-width space is not white space
        {"  a ", false},
        {" \xFF ", false},  // an ill-formed byte is not white space
    };
    for (const auto& c : cases) {
        // The input is printed on failure, so that a row made of escaped bytes can be found.
        EXPECT_EQ(is_blank(c.text), c.blank) << testing::PrintToString(std::string(c.text));
    }
}

TEST(Blank, TrimmingRemovesWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim_white_space("  Studio Lumière \n"), "Studio Lumière");
    EXPECT_EQ(trim_white_space("\xC2\xA0"
                               "a b"
                               "\xE3\x80\x80"),
              "a b");
    EXPECT_EQ(trim_white_space(" \t "), "");
    // An ill-formed byte counts as content, so trimming stops at it and keeps it.
    EXPECT_EQ(trim_white_space("\xFF "), "\xFF");
}

TEST(Fill, PlaceholdersTakeTheValuesInOrder) {
    // Each "{}" takes the next value in turn, so two placeholders and two values give "app" and
    // then "windows".
    EXPECT_EQ(fill("Command {} not found", {"ping"}), "Command ping not found");
    EXPECT_EQ(fill("`{}.{}` is missing", {"app", "windows"}), "`app.windows` is missing");
    EXPECT_EQ(fill("{} et {}", {"un"}), "un et {}") << "a placeholder beyond the values stays";
    EXPECT_EQ(fill("aucun", {"x"}), "aucun");
    EXPECT_EQ(fill("{}", {"{}"}), "{}") << "a value is never read as a pattern";
}

}  // namespace
}  // namespace zv::text
