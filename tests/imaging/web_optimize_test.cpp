/*
 * Tests the web export path end to end. web_size shrinks the longer side to a preset's edge, and
 * presets are found only by exact key. A JPEG decoded at a codec-reduced scale is compared with a
 * full decode resampled to the same size. optimize_gallery_images and plan_web_optimization run on
 * temporary folders, and the tests check numbered output names, progress payloads, per-picture
 * failures and whole-run refusals. The optimize helper records every progress payload next to the
 * summary, so a test can compare both.
 */
#include "imaging/web_optimize.hpp"

#include "imaging/decode.hpp"
#include "imaging/delivery_fixtures.hpp"
#include "imaging/picture_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;

using Payloads = std::vector<records::ProgressPayload>;

// Holds the run's summary together with the progress payloads, in the order the callback received
// them.
struct OptimizeRun {
    std::expected<OptimizeSummary, std::string> summary;
    Payloads progress;
};

OptimizeRun optimize(const fs::path& source, const fs::path& dest, std::string_view preset = "web_gallery",
                     std::string_view prefix = "expo") {
    // The summary starts as an empty error and is overwritten once the call returns. The callback
    // appends to run.progress while optimize_gallery_images is still running, so the lambda
    // captures run by reference.
    OptimizeRun run{std::unexpected(std::string()), {}};
    run.summary = optimize_gallery_images(source, dest, preset, prefix,
                                          [&run](const records::ProgressPayload& p) { run.progress.push_back(p); });
    return run;
}

// Returns a zero ImageSize when the file does not decode, so the caller's EXPECT_EQ reports a size
// mismatch instead of a value.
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
    // For 6000 × 4000 at edge 1600, the height is 4000 × 1600 / 6000 = 1066.7, which becomes 1067.
    // 1200 × 800 is already under the edge and stays as it is. For 6000 × 1 at edge 500, the short
    // side would round to 0 but stays at 1.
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
    // The order of the list is part of what is checked, not just its contents.
    EXPECT_EQ(keys, (std::vector<std::string_view>{"web_home", "web_large", "web_gallery", "thumbnail"}));
    EXPECT_EQ(find_web_preset("web_gallery")->long_edge, 1600U);
    EXPECT_EQ(find_web_preset("web_gallery")->quality, 82);
    // Lookup matches case exactly, so "Web_Home" is refused. The empty key is refused too.
    for (const std::string_view refused : {"Web_Home", "web_medium", ""}) {
        EXPECT_EQ(find_web_preset(refused), nullptr) << refused;
    }
}

// A dim gradient with one bright square whose edges fall inside the codec's 8 × 8 blocks, near the
// far corner, where a copy resampled at a slightly wrong scale or offset moves most.
RgbImage square_on_gradient(std::uint32_t width, std::uint32_t height) {
    RgbImage picture = test::solid_picture(width, height, 0, 0, 0);
    // The +3 and +5 offsets keep the square's edges off 8-pixel boundaries. For 2400 × 1600: left
    // = 1683 (1683 mod 8 = 3), top = 1125 (1125 mod 8 = 5), side = 1600 / 7 = 228.
    const std::uint32_t left = width * 7 / 10 + 3;
    const std::uint32_t top = height * 7 / 10 + 5;
    const std::uint32_t side = std::min(width, height) / 7;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool lit = x >= left && x < left + side && y >= top && y < top + side;
            std::uint8_t* pixel = picture.rgb.data() + picture.offset(x, y);
            // The gradient's green stays between 40 and 79, well below the 150 threshold
            // bright_centre uses. So only the lit square, at 250, counts as light.
            pixel[0] = static_cast<std::uint8_t>(lit ? 250 : 20 + 60 * x / width);
            pixel[1] = static_cast<std::uint8_t>(lit ? 250 : 40 + 40 * y / height);
            pixel[2] = static_cast<std::uint8_t>(lit ? 250 : 60);
        }
    }
    return picture;
}

// The stored picture of a file that records `orientation`, so that it reads upright as `upright`.
RgbImage stored_for(const RgbImage& upright, std::uint16_t orientation) {
    if (orientation == 1) {
        return upright;
    }
    // Orientation 6 is shown turned a quarter clockwise: the stored picture is the upright one
    // turned a quarter anticlockwise.
    RgbImage stored = test::solid_picture(upright.height, upright.width, 0, 0, 0);
    for (std::uint32_t y = 0; y < upright.height; ++y) {
        for (std::uint32_t x = 0; x < upright.width; ++x) {
            // Upright (x, y) goes to stored column y, row width − 1 − x. The upright top-left
            // pixel therefore lands at the stored bottom-left, which is a quarter turn
            // anticlockwise.
            std::copy_n(upright.rgb.begin() + static_cast<std::ptrdiff_t>(upright.offset(x, y)), 3,
                        stored.rgb.begin() + static_cast<std::ptrdiff_t>(stored.offset(y, upright.width - 1 - x)));
        }
    }
    return stored;
}

// Mean absolute difference per colour byte, on a 0 to 255 scale. The caller asserts that both
// pictures have the same size first, since a's length bounds the loop over b.
double mean_difference_of_resized(const RgbImage& a, const RgbImage& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    }
    return sum / static_cast<double>(a.rgb.size());
}

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Where the bright square lies: the centre of the green light above the gradient's brightest.
Point bright_centre(const RgbImage& picture) {
    double sum = 0.0;
    Point centre;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // Green above 150 is weighted by its excess and placed at the pixel's centre (+0.5).
            // This gives the lit square's centroid in sub-pixel units.
            const double light = std::max(0, int{picture.rgb[picture.offset(x, y) + 1]} - 150);
            sum += light;
            centre.x += light * (x + 0.5);
            centre.y += light * (y + 0.5);
        }
    }
    return {centre.x / sum, centre.y / sum};
}

// On an encoding error this records a test failure and returns an empty picture, so the size
// assertions that follow also fail.
RgbImage decoded_jpeg(const std::expected<std::vector<std::uint8_t>, std::string>& jpeg) {
    if (!jpeg) {
        ADD_FAILURE() << jpeg.error();
        return {};
    }
    auto picture = decode_qualified_image(*jpeg);
    return picture ? std::move(*picture) : RgbImage{};
}

TEST(WebJpeg, AJpegTheCodecReducedComesOutAsTheFullDecodeResampledWouldWithoutAnyShift) {
    struct Case {
        std::uint32_t width;  // upright
        std::uint32_t height;
        std::uint16_t orientation;
        std::string_view preset;
        ImageSize decoded;  // upright, by the codec
        ImageSize web;
    };
    // Worked cases follow. 1203 / 2 = 601.5 becomes 602, and 805 / 2 = 402.5 becomes 403. For the
    // turned case, the stored 1203 × 2001 divided by 4 rounds up to 301 × 501, which reads 501 ×
    // 301 upright. Its web height is 1203 × 500 / 2001 = 300.6, which becomes 301.
    const Case cases[] = {
        {1203, 805, 1, "thumbnail", {602, 403}, {500, 335}},         // by 2, the last pixel half outside
        {2400, 1600, 1, "thumbnail", {600, 400}, {500, 333}},        // by 4
        {2001, 1203, 6, "thumbnail", {501, 301}, {500, 301}},        // by 4 on the stored sides, turned upright
        {3200, 2136, 1, "web_gallery", {1600, 1068}, {1600, 1068}},  // by 2 to the very size: no resampling
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + " × " + std::to_string(c.height) + " orientation " +
                                 std::to_string(c.orientation);
        const RgbImage upright = square_on_gradient(c.width, c.height);
        // With orientation 6 the stored picture has the upright sides swapped, and the EXIF block
        // tells the decoder to turn it back.
        const test::Bytes jpeg = test::make_jpeg({.width = c.orientation == 1 ? c.width : c.height,
                                                  .height = c.orientation == 1 ? c.height : c.width,
                                                  .samples = stored_for(upright, c.orientation).rgb,
                                                  .quality = 95,
                                                  .exif = test::exif_orientation_block(c.orientation)});
        const WebPreset& preset = *find_web_preset(c.preset);
        PixelMemory memory;
        // The codec decodes at a reduced scale aimed at the preset's sides. The result carries the
        // reduced picture along with what web_jpeg needs to finish the resize.
        auto reduced = decode_qualified_image_towards(jpeg, memory, web_sides(preset));
        ASSERT_TRUE(reduced) << name << ": " << reduced.error();
        ASSERT_EQ((ImageSize{reduced->picture.width, reduced->picture.height}), c.decoded) << name;
        auto full = decode_qualified_image(jpeg);
        ASSERT_TRUE(full) << name << ": " << full.error();
        // The reference path resamples the whole full-size decode directly to the web size, with
        // the source region covering every pixel.
        const SourceRegion all{0.0, 0.0, static_cast<double>(full->width), static_cast<double>(full->height)};
        const ImageSize web = web_size({full->width, full->height}, preset.long_edge);
        const RgbImage ours = decoded_jpeg(web_jpeg(*reduced, preset));
        const RgbImage reference = decoded_jpeg(web_jpeg(DecodedTowards{std::move(*full), web, all}, preset));
        ASSERT_EQ((ImageSize{ours.width, ours.height}), c.web) << name;
        ASSERT_EQ((ImageSize{reference.width, reference.height}), c.web) << name;
        // Both outputs must agree to within half a level per byte on average. The square's
        // centroid must also sit within 0.15 px, which would expose a scale or offset error in the
        // reduced path.
        EXPECT_LE(mean_difference_of_resized(ours, reference), 0.5) << name;
        const Point moved = bright_centre(ours);
        const Point expected = bright_centre(reference);
        EXPECT_NEAR(moved.x, expected.x, 0.15) << name;
        EXPECT_NEAR(moved.y, expected.y, 0.15) << name;
    }
}

TEST(OptimizeGallery, WritesReducedJpegsUnderNumberedNamesAndReportsProgress) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(3200, 2000));
    dir.write("source/b.png", test::as_string(test::make_png(test::solid_picture(400, 300, 10, 20, 30))));
    dir.write("source/notes.txt", "pas une image");
    // notes.txt is not a picture and is left out of total. The 400 × 300 PNG is under the 1600
    // edge, so it is written at its own size. The nested destination web/sortie is created.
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
    // original_bytes sums the source files that were processed, and the text file is not among
    // them.
    EXPECT_EQ(run.summary->original_bytes, fs::file_size(dir / "source/a.jpg") + fs::file_size(dir / "source/b.png"));
    // One payload is sent before each picture, with its index and name, then a final payload with
    // an empty name once all are done.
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
    // The error names the target the picture would have had, even though no file was written
    // there.
    EXPECT_EQ(corrupt.target, (dir / "sortie/expo-002.jpg").string());
    // The second failure comes from the oversized JPEG and is reported with the pixel-budget
    // message.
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
    // Taken slots are skipped in sequence. The first run writes 001, then 002-1 because 002
    // exists, then 003. The second run finds those names taken too and writes 001-1, 002-2 and
    // 003-1.
    dir.write("sortie/mariage-002.jpg", "déjà là");
    // "Mariage !!" and "mariage" clean to the same slug: the second run must not reuse a name.
    const OptimizeRun first = optimize(dir / "source", dir / "sortie", "thumbnail", "Mariage !!");
    ASSERT_TRUE(first.summary) << first.summary.error();
    EXPECT_EQ(first.summary->results[1].target, (dir / "sortie/mariage-002-1.jpg").string());
    const OptimizeRun second = optimize(dir / "source", dir / "sortie", "thumbnail", "mariage");
    ASSERT_TRUE(second.summary) << second.summary.error();
    EXPECT_EQ(second.summary->done, 3U);
    // The file already in the output keeps its bytes through both runs.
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
    // The progress payload for a.jpg arrives before a.jpg is processed. Swapping b and c at that
    // point tests what happens to files changed after the inventory.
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
    // The link to a file outside the source and the replaced bytes both fail, and only a.jpg's
    // output is written.
    EXPECT_EQ(zv::test::tree_of(dir / "sortie"), (std::set<std::string>{"expo-001.jpg"}));
}

TEST(OptimizeGallery, WholeRunRefusalsWriteNothing) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(32, 32));
    // An unknown preset, even one differing only in case, fails before anything is created or any
    // progress is sent.
    const OptimizeRun unknown = optimize(dir / "source", dir / "sortie", "Web_Home");
    ASSERT_FALSE(unknown.summary);
    EXPECT_EQ(unknown.summary.error(), kUnknownWebPreset);
    EXPECT_FALSE(fs::exists(dir / "sortie"));
    EXPECT_TRUE(unknown.progress.empty());

    // The destination's parent is a link back into the source. The run is refused, and nothing
    // appears in the linked folder.
    fs::create_directory_symlink(dir / "source", dir / "lien-sortie");
    const OptimizeRun linked_dest = optimize(dir / "source", dir / "lien-sortie" / "web");
    ASSERT_FALSE(linked_dest.summary);
    EXPECT_FALSE(fs::exists(dir / "source" / "web"));

    // A symlink among the sources makes the inventory incomplete, so the whole run is refused
    // instead of skipping that entry.
    fs::create_symlink(dir / "source/a.jpg", dir / "source/z-lien.jpg");
    const OptimizeRun linked_source = optimize(dir / "source", dir / "sortie");
    ASSERT_FALSE(linked_source.summary);
    EXPECT_TRUE(linked_source.summary.error().starts_with("Inventaire incomplet : ")) << linked_source.summary.error();
    EXPECT_TRUE(fs::is_empty(dir / "sortie"));
}

TEST(PlanWebOptimization, GivesTheNamesOfTheRunWithoutWritingAnything) {
    const zv::test::TempDir dir;
    dir.write("source/a.jpg", test::camera_jpeg(32, 32));
    // The plan also descends into subfolders. It lists b.jpeg even though its content is not a
    // picture, because planning does not decode.
    dir.write("source/sous/b.jpeg", test::kNotAPicture);
    dir.write("sortie/expo-001.jpg", "x");
    const auto plan = plan_web_optimization(dir / "source", dir / "sortie", "Expo");
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->size(), 2U);
    // Each plan entry holds the source path, the output file name and the source size in bytes.
    // The "Expo" prefix becomes "expo", and 001 is taken, so a.jpg is planned as expo-001-1.jpg.
    EXPECT_EQ((*plan)[0], (OptimizePlanEntry{(dir / "source/a.jpg").string(), "expo-001-1.jpg",
                                             fs::file_size(dir / "source/a.jpg")}));
    EXPECT_EQ((*plan)[1].seo_name, "expo-002.jpg");

    // A destination that does not exist is planned as empty and is not created. An empty prefix
    // falls back to "photo".
    const auto missing_dest = plan_web_optimization(dir / "source", dir / "nulle-part", "");
    ASSERT_TRUE(missing_dest) << missing_dest.error();
    EXPECT_EQ((*missing_dest)[0].seo_name, "photo-001.jpg");
    EXPECT_FALSE(fs::exists(dir / "nulle-part"));

    // The real run uses the same names the plan gave.
    const OptimizeRun run = optimize(dir / "source", dir / "sortie", "web_gallery", "Expo");
    ASSERT_TRUE(run.summary) << run.summary.error();
    EXPECT_EQ(run.summary->results[0].target, (dir / "sortie/expo-001-1.jpg").string());
    EXPECT_EQ(run.summary->results[1].target, (dir / "sortie/expo-002.jpg").string());
}

}  // namespace
}  // namespace zv::imaging
