// The free-name choices of the exports and of the sort in a folder deeper than the system resolves
// as one path text: a name taken down there is seen as taken, so a numbered variant is given where a
// copy under the plain name would be refused.

#include "core/export_naming.hpp"
#include "core/folder_walk_deep_tree.hpp"
#include "core/media_sort.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace zv::core {
namespace {

namespace fs = std::filesystem;
using namespace zv::test;

const std::string kLevelName(100, 'n');
constexpr std::size_t kLevels = 45;  // 45 folders of 101 bytes pass 4,096

// A folder kLevels deep below base holding the given files.
fs::path deep_folder_holding(const DeepTempDir& base, const std::set<std::string>& files) {
    const platform::Fd top = base.fd();
    make_chain(top.get(), kLevels, kLevelName, [&](int folder, std::size_t level) {
        if (level == kLevels) {
            for (const std::string& name : files) {
                write_at(folder, name, "déjà là");
            }
        }
    });
    fs::path folder = repeated(base.dir().path(), kLevelName, kLevels);
    EXPECT_GT(folder.native().size(), std::size_t{PATH_MAX});
    return folder;
}

TEST(DeepTreeNames, AnExportGivesANumberedVariantOfANameTakenDeepDown) {
    const DeepTempDir base;
    const fs::path folder = deep_folder_holding(base, {"photo.jpg", "mariage-001.jpg"});

    EXPECT_EQ(unique_target_path(folder, "photo.jpg").lexically_relative(folder), "photo_1.jpg");
    EXPECT_EQ(unique_target_path(folder, "libre.jpg").lexically_relative(folder), "libre.jpg");
    std::set<fs::path> given;
    EXPECT_EQ(unique_seo_name("mariage", 1, folder, given), "mariage-001-1.jpg");
    EXPECT_EQ(unique_seo_name("mariage", 2, folder, given), "mariage-002.jpg");
}

TEST(DeepTreeNames, TheSortPlansAVariantOfATargetTakenInADeepDestination) {
    const DeepTempDir base;
    const fs::path destination = deep_folder_holding(base, {});
    const test::TempDir rushes;
    rushes.write("IMG_0001.JPG", "photo");
    rushes.write("IMG_0002.JPG", "autre photo");
    {
        // The sort folder of the photos already holds the first one's name.
        const platform::Fd top = base.fd();
        platform::Fd folder(dup(top.get()));
        for (std::size_t level = 0; level < kLevels; ++level) {
            folder = open_folder_fd(folder.get(), kLevelName);
        }
        const platform::Fd photos = make_folder_at(folder.get(), "PHOTOS_JPG");
        write_at(photos.get(), "IMG_0001.JPG", "déjà là");
    }

    const auto plan = build_sort_plan(rushes.path(), destination);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    ASSERT_EQ(plan->actions.size(), 2U);
    EXPECT_EQ(plan->actions[0].target_name, "IMG_0001_1.JPG");
    EXPECT_TRUE(plan->actions[0].renamed);
    EXPECT_EQ(plan->actions[1].target_name, "IMG_0002.JPG");
    EXPECT_FALSE(plan->actions[1].renamed);
}

}  // namespace
}  // namespace zv::core
