#include "core/export_naming.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>

namespace zv::core {
namespace {

TEST(SeoSlug, KeepsAsciiLettersAndDigitsWithOneDashForEveryOtherRun) {
    struct Case {
        std::string_view prefix;
        std::string_view slug;
    };
    const Case cases[] = {
        {"Soirée au Château 2024", "soir-e-au-ch-teau-2024"},
        {"  Été 2024!!", "t-2024"},
        {"---", "photo"},
        {"", "photo"},
        {"ABC_def", "abc-def"},
        {"\xFF\xFEmariage", "mariage"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seo_slug(c.prefix), c.slug) << c.prefix;
    }
}

TEST(UniqueSeoName, SkipsNamesInTheFolderOrAlreadyGiven) {
    const test::TempDir dir;
    std::set<std::filesystem::path> given;
    EXPECT_EQ(unique_seo_name("expo", 1, dir.path(), given), "expo-001.jpg");
    dir.write("expo-002.jpg", "x");
    std::filesystem::create_directory(dir / "expo-002-1.jpg");
    EXPECT_EQ(unique_seo_name("expo", 2, dir.path(), given), "expo-002-2.jpg");
    EXPECT_EQ(unique_seo_name("expo", 1, dir.path(), given), "expo-001-1.jpg");
    EXPECT_EQ(unique_seo_name("expo", 1000, dir.path(), given), "expo-1000.jpg");
    EXPECT_EQ(given.size(), 4U);
    EXPECT_TRUE(given.contains(dir / "expo-002-2.jpg"));
}

TEST(UniqueSeoName, GivesUpOnAFolderWhereEveryNameIsTaken) {
    // The system reads this path only up to its zero byte, so every candidate names the existing
    // folder itself: the numbering ends at its last variant with the plain name, which the verified
    // write then refuses to replace.
    const test::TempDir dir;
    const std::filesystem::path every_name_taken = dir.path().string() + std::string(1, '\0');
    std::set<std::filesystem::path> given;
    EXPECT_EQ(unique_seo_name("expo", 1, every_name_taken, given), "expo-001.jpg");
}

}  // namespace
}  // namespace zv::core
