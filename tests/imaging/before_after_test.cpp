/*
 * Tests the before/after features: pairing files from two folders by lower-cased stem, working out
 * which part of a source covers one half of a canvas, cropping before resizing, composing two
 * pictures on a layout canvas with a white seam, reporting which side cannot be read, and looking
 * up layouts by name. The helpers build PNG pictures in memory and write them into a temporary
 * directory. The composites are decoded back so single red values can be sampled. Solid grey
 * inputs make the red channel alone enough to tell which picture a pixel came from.
 */
#include "imaging/before_after.hpp"

#include "imaging/decode.hpp"
#include "picture_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv::imaging {
namespace {

namespace fs = std::filesystem;
using records::BeforeAfterPair;

// Turns the encoded PNG bytes into a string because TempDir::write takes text content.
std::string png_of(const RgbImage& picture) { return test::as_string(test::make_png(picture)); }

// All three channels share one value, so reading red is enough to tell the picture apart from the
// seam or the other side.
std::string flat_png(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    return png_of(test::solid_picture(width, height, value, value, value));
}

// Each pixel tells where it came from: red follows x, green follows y.
RgbImage gradient(std::uint32_t width, std::uint32_t height) {
    // std::size_t{width} widens the width before the multiplication, so width × height × 3 is
    // computed in size_t and not in 32-bit unsigned.
    RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = picture.offset(x, y);
            // std::max(width - 1, 1U) keeps the divisor nonzero for a one-pixel-wide picture; for
            // width 60, x = 59 gives 59 * 255 / 59 = 255, so red spans 0 to 255.
            picture.rgb[at] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1U));
            picture.rgb[at + 1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1U));
            // Blue depends on both x and y, so no two neighbouring pixels share all three
            // channels, which makes any misplaced crop visible.
            picture.rgb[at + 2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
        }
    }
    return picture;
}

RgbImage decoded(const std::vector<std::uint8_t>& jpeg) {
    auto picture = decode_qualified_image(jpeg);
    // A failed decode throws with the decoder's message, so the test stops with that text instead
    // of reading an empty picture.
    if (!picture) throw std::runtime_error(picture.error());
    return std::move(*picture);
}

std::uint8_t red_at(const RgbImage& picture, std::uint32_t x, std::uint32_t y) {
    return picture.rgb[picture.offset(x, y)];
}

// Builds the expected record, converting paths with path::string so they compare equal to the
// paths the matcher stores.
BeforeAfterPair pair(std::string stem, std::optional<fs::path> before, std::optional<fs::path> after,
                     std::string status) {
    return BeforeAfterPair{std::move(stem), before ? std::optional(before->string()) : std::nullopt,
                           after ? std::optional(after->string()) : std::nullopt, std::move(status)};
}

// IMG_0001.JPG and img_0001.jpg share the key img_0001, and the subfolder avant/sous is searched
// too. Only the last extension is removed, giving mariage.final. The CR3, HEIC and extension-less
// files are skipped. ElementsAre requires exactly this order, which is the keys' alphabetical
// order, and one pair plus two one-sided entries give matched 1 and unmatched 2.
TEST(BeforeAfterPairing, PairByLowerCasedStemOverBothFoldersIgnoringOtherFiles) {
    const zv::test::TempDir dir;
    const fs::path one_before = dir.write("avant/IMG_0001.JPG", "x");
    const fs::path one_after = dir.write("apres/img_0001.jpg", "x");
    const fs::path final_before = dir.write("avant/sous/mariage.final.tif", "x");
    const fs::path only_after = dir.write("apres/retouche.png", "x");
    dir.write("avant/IMG_0002.CR3", "raw");
    dir.write("avant/IMG_0003.heic", "heic");
    dir.write("apres/LISEZMOI", "sans extension");

    const auto match = match_before_after_files(dir / "avant", dir / "apres");

    ASSERT_TRUE(match) << match.error();
    EXPECT_EQ(match->matched, 1U);
    EXPECT_EQ(match->unmatched, 2U);
    EXPECT_THAT(match->pairs, ::testing::ElementsAre(pair("img_0001", one_before, one_after, "matched"),
                                                     pair("mariage.final", final_before, std::nullopt, "missing_after"),
                                                     pair("retouche", std::nullopt, only_after, "missing_before")));
}

// a.jpg and z/A.png both fold to the key a, so the whole match fails, and the message spells the
// later file's stem as written (A).
TEST(BeforeAfterPairing, RefuseTwoPicturesOfOneKeyNamingTheSecondInItsOwnCase) {
    const zv::test::TempDir dir;
    dir.write("avant/a.jpg", "x");
    dir.write("avant/z/A.png", "x");  // met after a.jpg in the walk
    fs::create_directories(dir / "apres");

    const auto match = match_before_after_files(dir / "avant", dir / "apres");

    ASSERT_FALSE(match);
    EXPECT_EQ(match.error(), "Association ambiguë : plusieurs fichiers nommés A");
    // An empty folder used as both sides yields a result with no pairs rather than an error; the
    // -> relies on that success.
    EXPECT_EQ(match_before_after_files(dir / "apres", dir / "apres")->pairs.size(), 0U) << "empty folders pair nothing";
}

TEST(BeforeAfterComposite, CoverEachHalfFromTheCentreOfThePicture) {
    struct Case {
        ImageSize source;
        ImageSize target;
        SourceRegion expected;
    };
    // 6000 × 4000 is scaled by 0.4 to 2400 × 1600: columns 800 to 1599 of it stay, 2000 source
    // columns from 2000. 4000 × 3000 gives 2133.33 × 1600.0001 in single precision, so 2134 × 1601,
    // cut from column 667 and row 0. A 1 × 10,000 strip is scaled by 800: its middle two rows remain.
    const std::vector<Case> cases{
        {{6000, 4000}, {800, 1600}, {2000.0, 0.0, 2000.0, 4000.0}},
        {{4000, 3000}, {800, 1600}, {667.0 * 4000 / 2134, 0.0, 800.0 * 4000 / 2134, 1600.0 * 3000 / 1601}},
        {{800, 1600}, {800, 1600}, {0.0, 0.0, 800.0, 1600.0}},
        {{1, 10'000}, {800, 1600}, {0.0, 3'999'200.0 * 10'000 / 8'000'000, 1.0, 1600.0 * 10'000 / 8'000'000}},
    };
    // Each field is compared with EXPECT_DOUBLE_EQ, and the source size is streamed so a failure
    // names its case.
    for (const Case& c : cases) {
        const SourceRegion region = fill_region(c.source, c.target);
        EXPECT_DOUBLE_EQ(region.x, c.expected.x) << c.source.width << "×" << c.source.height;
        EXPECT_DOUBLE_EQ(region.y, c.expected.y) << c.source.width << "×" << c.source.height;
        EXPECT_DOUBLE_EQ(region.width, c.expected.width) << c.source.width << "×" << c.source.height;
        EXPECT_DOUBLE_EQ(region.height, c.expected.height) << c.source.width << "×" << c.source.height;
    }
}

TEST(BeforeAfterComposite, CuttingFirstGivesThePixelsOfResizingTheWholePictureThenCutting) {
    const RgbImage picture = gradient(60, 40);
    // Scale max(16 / 60, 32 / 40) = 0.8: the whole picture would become 48 × 32, columns 16 to 31 kept.
    const RgbImage whole = resize_lanczos3(picture, ImageSize{48, 32});

    const RgbImage cut = fill_and_crop(picture, ImageSize{16, 32});

    ASSERT_EQ(cut.width, 16U);
    ASSERT_EQ(cut.height, 32U);
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Column 16 of the resized whole is the first one kept: (48 - 16) / 2 = 16, so cut
                // column x matches whole column x + 16.
                const int expected = whole.rgb[whole.offset(x + 16, y) + c];
                // A difference of one level per channel is allowed for rounding between the two
                // resampling paths.
                ASSERT_LE(std::abs(cut.rgb[cut.offset(x, y) + c] - expected), 1) << x << "," << y;
            }
        }
    }
}

// The dark 300 × 200 black picture and the light 200 × 300 grey-100 picture are composed side by
// side on the 1600 × 1600 square canvas, and stacked (vertical = true) on the 1080 × 1920 story
// canvas. The seam is expected at column 800 and at row 960, the middle of each canvas. The
// tolerances of 6 and 12 absorb JPEG error at qualities 82 and 88.
TEST(BeforeAfterComposite, PlaceBothPicturesOnTheLayoutsCanvasWithAWhiteSeam) {
    const zv::test::TempDir dir;
    const fs::path dark = dir.write("avant.png", flat_png(300, 200, 0));
    const fs::path light = dir.write("apres.png", flat_png(200, 300, 100));

    const RgbImage side_by_side = decoded(*compose_before_after(dark, light, CompositeLayout::square, false, 82));
    const RgbImage stacked = decoded(*compose_before_after(dark, light, CompositeLayout::story, true, 88));

    ASSERT_EQ((ImageSize{side_by_side.width, side_by_side.height}), (ImageSize{1600, 1600}));
    ASSERT_EQ((ImageSize{stacked.width, stacked.height}), (ImageSize{1080, 1920}));
    // Sampling the first, middle and last rows checks that the seam and both halves run the full
    // height.
    for (const std::uint32_t row : {0U, 800U, 1599U}) {
        EXPECT_NEAR(red_at(side_by_side, 790, row), 0, 6);
        EXPECT_NEAR(red_at(side_by_side, 800, row), 255, 12) << "seam on row " << row;
        EXPECT_NEAR(red_at(side_by_side, 810, row), 100, 6);
    }
    EXPECT_NEAR(red_at(stacked, 540, 950), 0, 6);
    EXPECT_NEAR(red_at(stacked, 540, 960), 255, 12);
    EXPECT_NEAR(red_at(stacked, 540, 970), 100, 6);
}

// Scaled to cover its half, the strip would be 800 × 8,000,000 pixels (19 GB) before any cut.
TEST(BeforeAfterComposite, ComposeAThinStripAgainstASquareWithoutEnlargingTheWholeStrip) {
    // The 1 × 10,000 strip is composed against a 100 × 100 square in both orientations on the 1600
    // × 2000 portrait canvas. Point (100, 100) lies in the first half and (1500, 1900) in the
    // second, whether the halves are columns 0–799 and 800–1599 or rows 0–999 and 1000–1999.
    const zv::test::TempDir dir;
    RgbImage strip = test::solid_picture(1, 10'000, 30, 30, 30);
    const fs::path thin = dir.write("bande.png", png_of(strip));
    const fs::path square = dir.write("carre.png", flat_png(100, 100, 200));

    for (const bool vertical : {false, true}) {
        const auto composite = compose_before_after(thin, square, CompositeLayout::portrait, vertical, 82);

        ASSERT_TRUE(composite) << composite.error();
        const RgbImage picture = decoded(*composite);
        EXPECT_EQ((ImageSize{picture.width, picture.height}), (ImageSize{1600, 2000}));
        EXPECT_NEAR(red_at(picture, 100, 100), 30, 6);
        EXPECT_NEAR(red_at(picture, 1500, 1900), 200, 6);
    }
}

// When both sides are broken, the before side is named. Bytes that are not an image give the
// kUnqualifiedFormat text. A missing file is also reported under the after prefix, with its own
// message after it.
TEST(BeforeAfterComposite, NameTheSideThatCannotBeReadBeforeFirst) {
    const zv::test::TempDir dir;
    const fs::path good = dir.write("bon.png", flat_png(10, 10, 50));
    const fs::path broken = dir.write("casse.jpg", "pas un jpeg");

    EXPECT_EQ(compose_before_after(broken, broken, CompositeLayout::square, false, 82).error(),
              "Avant illisible : " + std::string(kUnqualifiedFormat));
    EXPECT_EQ(compose_before_after(good, broken, CompositeLayout::square, false, 82).error(),
              "Après illisible : " + std::string(kUnqualifiedFormat));
    EXPECT_TRUE(compose_before_after(good, dir / "absent.jpg", CompositeLayout::landscape, false, 82)
                    .error()
                    .starts_with("Après illisible : "));
}

// Lookup is case-sensitive and exact: Square and the empty name give nullopt. The portrait canvas
// is 1600 × 2000.
TEST(BeforeAfterComposite, KnowOnlyTheFourLayoutsByTheirExactNames) {
    EXPECT_EQ(layout_named("square"), CompositeLayout::square);
    EXPECT_EQ(layout_named("landscape"), CompositeLayout::landscape);
    EXPECT_EQ(layout_named("Square"), std::nullopt);
    EXPECT_EQ(layout_named(""), std::nullopt);
    EXPECT_EQ(canvas_of(CompositeLayout::portrait), (ImageSize{1600, 2000}));
}

}  // namespace
}  // namespace zv::imaging
