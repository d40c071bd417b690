#include "imaging/web_optimize.hpp"

#include "imaging/decode.hpp"
#include "imaging/delivery_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/tree.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;

using Payloads = std::vector<records::ProgressPayload>;

struct OptimizeRun {
    std::expected<OptimizeSummary, std::string> summary;
    Payloads progress;
};

OptimizeRun optimize(const fs::path& source, const fs::path& dest, std::string_view preset = "web_gallery",
                     std::string_view prefix = "expo") {
    OptimizeRun run{std::unexpected(std::string()), {}};
    run.summary = optimize_gallery_images(source, dest, preset, prefix,
                                          [&run](const records::ProgressPayload& p) { run.progress.push_back(p); });
    return run;
}

ImageSize decoded_size(const fs::path& jpeg) {
    const auto bytes = read_media_bytes(jpeg);
    const auto picture = decode_qualified_image(*bytes);
    return picture ? ImageSize{picture->width, picture->height} : ImageSize{};
}

TEST(WebSize, ReducesTheLongerSideToThePresetAndNeverEnlarges) {
    struct Case {
        ImageSize source;
        std::uint32_t edge;
        ImageSize expected;
    };
    const Case cases[] = {
        {{6000, 4000}, 1600, {1600, 1067}}, {{4000, 6000}, 1600, {1067, 1600}}, {{1200, 800}, 1600, {1200, 800}},
        {{1600, 10}, 1600, {1600, 10}},     {{6000, 1}, 500, {500, 1}},         {{6000, 6000}, 2400, {2400, 2400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(web_size(c.source, c.edge), c.expected) << c.source.width << "x" << c.source.height;
    }
}

TEST(WebPresets, ListsTheFourPresetsAndFindsOnlyExactKeys) {
    std::vector<std::string_view> keys;
    for (const WebPreset& preset : web_presets()) {
        keys.push_back(preset.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string_view>{"web_home", "web_large", "web_gallery", "thumbnail"}));
    EXPECT_EQ(find_web_preset("web_gallery")->long_edge, 1600U);
    EXPECT_EQ(find_web_preset("web_gallery")->quality, 82);
    for (const std::string_view refused : {"Web_Home", "web_medium", ""}) {
        EXPECT_EQ(find_web_preset(refused), nullptr) << refused;
    }
}

TEST(OptimizeGallery, WritesReducedJpegsUnderNumberedNamesAndReportsProgress) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(3200, 2000));
    dir.write("source/b.png", test::as_string(test::make_png(test::solid_picture(400, 300, 10, 20, 30))));
    dir.write("source/notes.txt", "pas une image");
    const OptimizeRun run = optimize(dir / "source", dir / "web" / "sortie");
    ASSERT_TRUE(run.summary) << run.summary.error();
    EXPECT_EQ(run.summary->preset, "web_gallery");
    EXPECT_EQ(run.summary->total, 2U);
    EXPECT_EQ(run.summary->done, 2U);
    EXPECT_EQ(run.summary->failed, 0U);
    EXPECT_EQ(decoded_size(dir / "web/sortie/expo-001.jpg"), (ImageSize{1600, 1000}));
    EXPECT_EQ(decoded_size(dir / "web/sortie/expo-002.jpg"), (ImageSize{400, 300}));
    const OptimizeResult& first = run.summary->results[0];
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.target, (dir / "web/sortie/expo-001.jpg").string());
    EXPECT_EQ(first.new_bytes, fs::file_size(dir / "web/sortie/expo-001.jpg"));
    EXPECT_EQ(run.summary->original_bytes, fs::file_size(dir / "source/a.jpg") + fs::file_size(dir / "source/b.png"));
    EXPECT_EQ(run.progress, (Payloads{{0, 2, "a.jpg"}, {1, 2, "b.png"}, {2, 2, ""}}));
    EXPECT_EQ(zv::test::tree_of(dir / "web"),
              (std::set<std::string>{"sortie/", "sortie/expo-001.jpg", "sortie/expo-002.jpg"}));
}

TEST(OptimizeGallery, APictureThatFailsKeepsItsNumberAndTheRunGoesOn) {
    const zv::test::TempDir dir;
    dir.write("source/1.jpg", test::camera_jpeg(64, 48));
    dir.write("source/2.jpg", test::kNotAPicture);
    dir.write("source/3.jpg", test::oversized_jpeg());
    dir.write("source/4.jpg", test::camera_jpeg(64, 48));
    const OptimizeRun run = optimize(dir / "source", dir / "sortie");
    ASSERT_TRUE(run.summary) << run.summary.error();
    EXPECT_EQ(run.summary->done, 2U);
    EXPECT_EQ(run.summary->failed, 2U);
    ASSERT_EQ(run.summary->errors.size(), 2U);
    const records::ExportIssue& corrupt = run.summary->errors[0];
    EXPECT_EQ(corrupt.code, "OPTIMIZE_FAILED");
    EXPECT_EQ(corrupt.source, (dir / "source/2.jpg").string());
    EXPECT_EQ(corrupt.path, corrupt.source);
    EXPECT_EQ(corrupt.target, (dir / "sortie/expo-002.jpg").string());
    EXPECT_EQ(run.summary->errors[1].message, kPixelBudgetExceeded);
    EXPECT_FALSE(run.summary->results[1].ok);
    EXPECT_EQ(run.summary->results[1].error, corrupt.message);
    EXPECT_EQ(run.summary->results[1].new_bytes, 0U);
    EXPECT_EQ(zv::test::tree_of(dir / "sortie"), (std::set<std::string>{"expo-001.jpg", "expo-004.jpg"}));
}

TEST(OptimizeGallery, NamesTakenInTheOutputGetNumberedVariantsAndAreNeverOverwritten) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(32, 32));
    dir.write("source/b.jpg", test::camera_jpeg(32, 32));
    dir.write("source/c.jpg", test::camera_jpeg(32, 32));
    dir.write("sortie/mariage-002.jpg", "déjà là");
    // "Mariage !!" and "mariage" clean to the same slug: the second run must not reuse a name.
    const OptimizeRun first = optimize(dir / "source", dir / "sortie", "thumbnail", "Mariage !!");
    ASSERT_TRUE(first.summary) << first.summary.error();
    EXPECT_EQ(first.summary->results[1].target, (dir / "sortie/mariage-002-1.jpg").string());
    const OptimizeRun second = optimize(dir / "source", dir / "sortie", "thumbnail", "mariage");
    ASSERT_TRUE(second.summary) << second.summary.error();
    EXPECT_EQ(second.summary->done, 3U);
    EXPECT_EQ(zv::test::read_file(dir / "sortie/mariage-002.jpg"), "déjà là");
    EXPECT_EQ(zv::test::tree_of(dir / "sortie"),
              (std::set<std::string>{"mariage-001.jpg", "mariage-001-1.jpg", "mariage-002.jpg", "mariage-002-1.jpg",
                                     "mariage-002-2.jpg", "mariage-003.jpg", "mariage-003-1.jpg"}));
}

TEST(OptimizeGallery, ASourceReplacedByALinkDuringTheRunIsRefusedAndTheOthersAreWritten) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(32, 32));
    dir.write("source/b.jpg", test::camera_jpeg(32, 32));
    dir.write("source/c.jpg", test::camera_jpeg(32, 32));
    dir.write("ailleurs/secret.jpg", test::camera_jpeg(32, 32));
    std::vector<std::string> failed;
    const auto summary = optimize_gallery_images(
        dir / "source", dir / "sortie", "web_gallery", "expo", [&dir](const records::ProgressPayload& payload) {
            // While the run works on a.jpg, b.jpg is swapped for a link and c.jpg for other bytes.
            if (payload.current_name == "a.jpg") {
                fs::remove(dir / "source/b.jpg");
                fs::create_symlink(dir / "ailleurs/secret.jpg", dir / "source/b.jpg");
                dir.write("source/c.jpg", test::kNotAPicture);
            }
        });
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->done, 1U);
    EXPECT_EQ(summary->failed, 2U);
    EXPECT_FALSE(summary->results[1].ok);
    EXPECT_FALSE(summary->results[2].ok);
    EXPECT_EQ(zv::test::tree_of(dir / "sortie"), (std::set<std::string>{"expo-001.jpg"}));
}

TEST(OptimizeGallery, WholeRunRefusalsWriteNothing) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(32, 32));
    const OptimizeRun unknown = optimize(dir / "source", dir / "sortie", "Web_Home");
    ASSERT_FALSE(unknown.summary);
    EXPECT_EQ(unknown.summary.error(), kUnknownWebPreset);
    EXPECT_FALSE(fs::exists(dir / "sortie"));
    EXPECT_TRUE(unknown.progress.empty());

    fs::create_directory_symlink(dir / "source", dir / "lien-sortie");
    const OptimizeRun linked_dest = optimize(dir / "source", dir / "lien-sortie" / "web");
    ASSERT_FALSE(linked_dest.summary);
    EXPECT_FALSE(fs::exists(dir / "source" / "web"));

    fs::create_symlink(dir / "source/a.jpg", dir / "source/z-lien.jpg");
    const OptimizeRun linked_source = optimize(dir / "source", dir / "sortie");
    ASSERT_FALSE(linked_source.summary);
    EXPECT_TRUE(linked_source.summary.error().starts_with("Inventaire incomplet : ")) << linked_source.summary.error();
    EXPECT_TRUE(fs::is_empty(dir / "sortie"));
}

TEST(PlanWebOptimization, GivesTheNamesOfTheRunWithoutWritingAnything) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(32, 32));
    dir.write("source/sous/b.jpeg", test::kNotAPicture);
    dir.write("sortie/expo-001.jpg", "x");
    const auto plan = plan_web_optimization(dir / "source", dir / "sortie", "Expo");
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->size(), 2U);
    EXPECT_EQ((*plan)[0], (OptimizePlanEntry{(dir / "source/a.jpg").string(), "expo-001-1.jpg",
                                             fs::file_size(dir / "source/a.jpg")}));
    EXPECT_EQ((*plan)[1].seo_name, "expo-002.jpg");

    const auto missing_dest = plan_web_optimization(dir / "source", dir / "nulle-part", "");
    ASSERT_TRUE(missing_dest) << missing_dest.error();
    EXPECT_EQ((*missing_dest)[0].seo_name, "photo-001.jpg");
    EXPECT_FALSE(fs::exists(dir / "nulle-part"));

    const OptimizeRun run = optimize(dir / "source", dir / "sortie", "web_gallery", "Expo");
    ASSERT_TRUE(run.summary) << run.summary.error();
    EXPECT_EQ(run.summary->results[0].target, (dir / "sortie/expo-001-1.jpg").string());
    EXPECT_EQ(run.summary->results[1].target, (dir / "sortie/expo-002.jpg").string());
}

}  // namespace
}  // namespace zv::imaging
