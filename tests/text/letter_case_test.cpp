#include <string>

#include <gtest/gtest.h>

#include "text/letter_case.hpp"

namespace zv::text {
namespace {

struct CasePair {
    const char* lower;
    const char* upper;
};

// Mappings both systems make alike: one character to one, in the scripts studios name files in.
class LetterCase : public testing::TestWithParam<CasePair> {};

TEST_P(LetterCase, MapsBothWays) {
    EXPECT_EQ(upper_case(GetParam().lower), GetParam().upper);
    EXPECT_EQ(lower_case(GetParam().upper), GetParam().lower);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LetterCase,
                         testing::Values(CasePair{"", ""}, CasePair{"img_0042.cr3", "IMG_0042.CR3"},
                                         CasePair{"mariée été où ça ÿ", "MARIÉE ÉTÉ OÙ ÇA Ÿ"},
                                         CasePair{"œuvre æ", "ŒUVRE Æ"}, CasePair{"νύφη", "ΝΎΦΗ"},
                                         CasePair{"свадьба", "СВАДЬБА"},
                                         // Outside the first plane: a surrogate pair on Windows.
                                         CasePair{"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},
                                         CasePair{"2024 — 🎉 ×", "2024 — 🎉 ×"}));

TEST(LetterCaseText, AnIllFormedSequenceBecomesTheReplacementCharacter) {
    EXPECT_EQ(upper_case("a\xFF"
                         "b"),
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(lower_case("A\xC3"), "a\xEF\xBF\xBD");
}

// Where the systems part: ICU maps in full and in context (one character to several, a final
// sigma); Windows maps each unit on its own, as NTFS's own upper-case table does when it compares
// names.
TEST(LetterCaseText, FullAndContextualMappingOnlyOutsideWindows) {
    EXPECT_EQ(upper_case("σύζυγος"), "ΣΎΖΥΓΟΣ");
#if defined(_WIN32)
    EXPECT_EQ(upper_case("straße"), "STRAßE");
    EXPECT_EQ(lower_case("ΣΎΖΥΓΟΣ"), "σύζυγοσ");
#else
    EXPECT_EQ(upper_case("straße"), "STRASSE");
    EXPECT_EQ(lower_case("ΣΎΖΥΓΟΣ"), "σύζυγος");
#endif
}

}  // namespace
}  // namespace zv::text
