#include "platform/path_text.hpp"

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(PathTextTest, BadSequencesShowAsReplacementCharacters) {
    EXPECT_EQ(display_path(std::filesystem::path("/cartes/\xC0\xAF")), "/cartes/\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PathTextTest, DisplayJoinUsesTheNativeSeparator) {
    EXPECT_EQ(join_display("", "a.jpg"), "a.jpg");
    EXPECT_EQ(join_display("DCIM/100", "a.jpg"), "DCIM/100/a.jpg");
}

}  // namespace
}  // namespace zv::platform
