#include "imaging/image.hpp"

#include "imaging/orientation.hpp"
#include "imaging/picture_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zv::imaging {
namespace {

RgbImage picture_of(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgb) {
    return RgbImage{width, height, std::move(rgb)};
}

// A picture whose every pixel is different, so that any misplaced sample shows.
RgbImage ramp(std::uint32_t width, std::uint32_t height) {
    RgbImage picture{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        picture.rgb.insert(picture.rgb.end(),
                           {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i * 7 % 256),
                            static_cast<std::uint8_t>(255 - i % 256)});
    }
    return picture;
}

TEST(FitWithinBox, ScalesBothWaysKeepingTheRatioAndAtLeastOnePixel) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t box;
        ImageSize expected;
    };
    const Case cases[] = {
        {6000, 4000, 256, {256, 171}},
        {4000, 100, 256, {256, 6}},
        {4000, 6000, 220, {147, 220}},
        {200, 100, 220, {220, 110}},
        {1, 10'000, 256, {1, 256}},
        {300, 300, 200, {200, 200}},
        {3, 2, 5, {5, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_within_box(c.width, c.height, c.box), c.expected)
            << c.width << "×" << c.height << " in " << c.box;
    }
}

TEST(ResizeBox, AveragesTheCoveredAreaAndRoundsHalvesUp) {
    // 4 × 2 → 2 × 1: each output pixel is the mean of a 2 × 2 block.
    const RgbImage source = picture_of(4, 2, {0, 0, 0, 10, 20, 30, 100, 100, 100, 101, 101, 101,  //
                                              1, 2, 3, 0,  0,  0,  100, 100, 100, 100, 100, 101});
    EXPECT_EQ(resize_box(source, {2, 1}).rgb, (std::vector<std::uint8_t>{3, 6, 8, 100, 100, 101}));

    // 3 → 2 columns: the middle pixel is shared half and half.
    const RgbImage row = picture_of(3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180});
    EXPECT_EQ(resize_box(row, {2, 1}).rgb, (std::vector<std::uint8_t>{30, 30, 30, 150, 150, 150}));

    // Enlarging repeats pixels where an output pixel lies inside one source pixel.
    const RgbImage pair = picture_of(2, 1, {0, 0, 0, 200, 200, 200});
    EXPECT_EQ(resize_box(pair, {4, 1}).rgb,
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200}));
}

TEST(ResizeBox, KeepsAUniformPictureUniformAtAnyScale) {
    const RgbImage flat = test::solid_picture(601, 397, 17, 130, 241);
    for (const ImageSize size : {ImageSize{256, 169}, ImageSize{1, 1}, ImageSize{1000, 9}}) {
        EXPECT_EQ(resize_box(flat, size), test::solid_picture(size.width, size.height, 17, 130, 241));
    }
}

TEST(ResizeLanczos3, GivesTheExactSizeKeepsUniformPicturesAndCopiesAtTheSameSize) {
    const RgbImage flat = test::solid_picture(300, 200, 40, 80, 160);
    EXPECT_EQ(resize_lanczos3(flat, {123, 45}), test::solid_picture(123, 45, 40, 80, 160));
    EXPECT_EQ(resize_lanczos3(flat, {700, 333}), test::solid_picture(700, 333, 40, 80, 160));
    const RgbImage varied = ramp(13, 7);
    EXPECT_EQ(resize_lanczos3(varied, {13, 7}), varied);
}

TEST(ResizeLanczos3, PreservesAnEdgeWithTheFiltersOvershootClamped) {
    // A black-to-white step halved: the far ends keep their values, the middle passes through grey.
    RgbImage step = test::solid_picture(40, 1, 0, 0, 0);
    std::fill(step.rgb.begin() + 60, step.rgb.end(), std::uint8_t{255});
    const RgbImage half = resize_lanczos3(step, {20, 1});
    EXPECT_EQ(half.rgb.front(), 0);
    EXPECT_EQ(half.rgb.back(), 255);
    EXPECT_GT(half.rgb[half.offset(10, 0)], 60);
    EXPECT_LT(half.rgb[half.offset(9, 0)], 195);
}

TEST(ToGrey, UsesRec709WeightsRoundedHalfUp) {
    const RgbImage colours = picture_of(4, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    EXPECT_EQ(to_grey(colours).grey, (std::vector<std::uint8_t>{54, 182, 18, 255}));
}

// What the resamplers rounded with before: the library's rounding of the clamped value.
std::uint8_t library_rounded_byte(double value) {
    return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0, 255.0)));
}

TEST(NearestByte, EqualsTheLibraryRoundingOverTheWholeRangeOfSums) {
    std::size_t compared = 0;
    const auto expect_same = [&compared](double value) {
        ASSERT_EQ(nearest_byte(value), library_rounded_byte(value)) << std::hexfloat << value;
        ++compared;
    };
    // A dense sweep past both ends: every multiple of 1/4096 from -4 to 260.
    for (int step = -4 * 4096; step <= 260 * 4096; ++step) {
        expect_same(static_cast<double>(step) / 4096.0);
    }
    // Around every whole value and every half, the 64 nearest doubles on each side: where a
    // rounding by adding one half and truncating would go wrong (0.49999999999999994 + 0.5 is 1).
    for (int whole = -1; whole <= 256; ++whole) {
        for (const double centre : {static_cast<double>(whole), whole + 0.5}) {
            double below = centre;
            double above = centre;
            for (int neighbour = 0; neighbour < 64; ++neighbour) {
                expect_same(below);
                expect_same(above);
                below = std::nextafter(below, -1e9);
                above = std::nextafter(above, 1e9);
            }
        }
    }
    // The ends of the doubles.
    for (const double value : {-0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::epsilon(), -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::infinity()}) {
        expect_same(value);
    }
    EXPECT_GT(compared, 1'000'000U);
    EXPECT_EQ(nearest_byte(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ApplyOrientation, ExchangesTheSidesOnlyForQuarterTurns) {
    const RgbImage stored = ramp(5, 3);
    for (std::uint32_t value = 1; value <= 8; ++value) {
        const auto orientation = *orientation_from_exif(value);
        const RgbImage upright = apply_orientation(stored, orientation);
        EXPECT_EQ(upright.width, swaps_sides(orientation) ? 3u : 5u) << value;
        EXPECT_EQ(upright.rgb.size(), stored.rgb.size()) << value;
    }
    // Turning a quarter clockwise four times gives the picture back.
    RgbImage turned = stored;
    for (int i = 0; i < 4; ++i) {
        turned = apply_orientation(turned, Orientation::rotate_90);
    }
    EXPECT_EQ(turned, stored);
    EXPECT_FALSE(orientation_from_exif(0).has_value());
    EXPECT_FALSE(orientation_from_exif(9).has_value());
}

}  // namespace
}  // namespace zv::imaging
