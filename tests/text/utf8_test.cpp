/*
 * Checks the UTF-8 routines on literal byte strings. These are strict validation, decoding one
 * step at a time, and lossy conversion that puts a replacement character for each ill-formed
 * sequence. They also include encoding code points, counting UTF-16 units and code points, and
 * visiting code points with an early stop.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::text {
namespace {

TEST(Utf8, StrictWellFormedness) {
    const struct {
        std::string_view bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"photo.jpg", true},
        {"\xC3\xA9t\xC3\xA9", true},  // été
        {"\xF0\x9F\x93\xB7", true},   // a four-byte character
        {"\xEF\xBF\xBD", true},       // the replacement character itself
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong "/" in three bytes
        {"\xED\xA0\x80", false},      // a lone surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},  // a lead byte no sequence has
        {"\xC3", false},              // cut short
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    }
}

// A failed step reports how many bytes to skip. That is the longest start that could still have
// become a well-formed sequence, and at least one byte.
TEST(Utf8, DecodingGivesTheCodePointOrTheLongestIllFormedPrefix) {
    const struct {
        std::string_view bytes;
        char32_t code_point;
        std::size_t length;
        bool valid;
        // This tells a sequence stopped by the end of the text from one stopped by a wrong byte.
        // The two "\xE2\x82" rows differ only here.
        bool cut_by_end;
    } cases[] = {
        {"a", U'a', 1, true, false},
        {"\xC3\xA9", U'é', 2, true, false},
        {"\xE2\x82\xAC", U'€', 3, true, false},
        {"\xF0\x9F\x93\xB7", U'\U0001F4F7', 4, true, false},
        {"\xE2\x82", kReplacementCharacter, 2, false, true},  // a sound beginning, cut by the end
        {"\xE2\x82"
         "a",
         kReplacementCharacter, 2, false, false},                  // a sound beginning, then a stray byte
        {"\xED\xA0\x80", kReplacementCharacter, 1, false, false},  // a surrogate fails at its second byte
        {"\x80", kReplacementCharacter, 1, false, false},
    };
    for (const auto& c : cases) {
        // Every case decodes from offset 0 only.
        const Utf8Step step = decode_utf8(c.bytes, 0);
        EXPECT_EQ(step.code_point, c.code_point) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(step.length, c.length) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(step.valid, c.valid) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(step.cut_by_end, c.cut_by_end) << testing::PrintToString(std::string(c.bytes));
    }
}

// One replacement character per ill-formed sequence, the same in replies, paths and messages.
TEST(Utf8, LossyTextReplacesEachIllFormedSequenceOnce) {
    // The overlong pair gives two replacement characters, one per byte, because neither byte
    // starts a sequence that could be completed. A sound but cut beginning, such as the three
    // bytes of a four-byte character, gives one.
    const struct {
        std::string_view bytes;
        std::string_view shown;
    } cases[] = {
        {"a\xFF"
         "b\xC3\xA9",
         "a\xEF\xBF\xBD"
         "b\xC3\xA9"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nom\xE2\x82", "nom\xEF\xBF\xBD"},
        {"\xE2\x82"
         "a",
         "\xEF\xBF\xBD"
         "a"},
        {"\xF0\x9F\x93", "\xEF\xBF\xBD"},
        {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.shown) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(Utf8, AppendingEncodesEveryLength) {
    std::string out;
    // One code point of each encoded length, from one byte to four, is appended in turn to the
    // same string.
    for (const char32_t c : {U'a', U'é', U'€', U'\U0001F4F7'}) append_utf8(out, c);
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xB7");
}

TEST(Utf8, CountsOfUnitsAndCharacters) {
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("\xC3\xA9"), 1u);
    // A code point outside the first plane takes two UTF-16 units, a surrogate pair, so four bytes
    // count as 2.
    EXPECT_EQ(utf16_length("\xF0\x9F\x93\xB7"), 2u);
    EXPECT_EQ(count_code_points("\xC3\xA9t\xF0\x9F\x93\xB7"), 3u);
    // The cut sequence at the end still counts as one code point, as it shows as one replacement
    // character.
    EXPECT_EQ(count_code_points("a\xE2\x82"), 2u);
}

TEST(Utf8, VisitingStopsWhenTold) {
    std::vector<char32_t> seen;
    for_each_code_point(
        "ab\xFF"
        "c",
        [&seen](char32_t c) {
            seen.push_back(c);
            // Returning false stops the walk, so the "c" after the ill-formed byte is never seen.
            return c != kReplacementCharacter;
        });
    EXPECT_EQ(seen, (std::vector<char32_t>{U'a', U'b', kReplacementCharacter}));
}

}  // namespace
}  // namespace zv::text
