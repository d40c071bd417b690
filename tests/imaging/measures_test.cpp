#include "imaging/measures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace zv::imaging {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Painter = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;

RgbImage paint(std::uint32_t width, std::uint32_t height, const Painter& colour_at) {
    RgbImage picture{width, height, {}};
    picture.rgb.reserve(picture.pixel_count() * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb c = colour_at(x, y);
            picture.rgb.insert(picture.rgb.end(), c.begin(), c.end());
        }
    }
    return picture;
}

Painter solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return [=](std::uint32_t, std::uint32_t) { return Rgb{r, g, b}; };
}

Painter grey(std::uint8_t value) { return solid(value, value, value); }

// The technical working copy is 220 pixels on its long side, so pictures of that size are measured
// pixel for pixel and their expected values can be worked out by hand.
TEST(TechnicalScores, MeasureSharpnessAndExposureOnTheGreyWorkingCopy) {
    struct Case {
        std::string name;
        RgbImage picture;
        records::ImageScores expected;
    };
    // 220 × 220: resolution 40 + 4 × 0.0484 = 40.19, ratio 80 (square); technical = 0.4 sharpness +
    // 0.3 exposure + 8.04 + 8.
    const Case cases[] = {
        {"uniform mid-grey: nothing sharp, perfectly exposed",
         paint(220, 220, grey(128)),
         {220, 220, 0, 100, 40, 80, 46}},
        {"uniform black: every value crushed", paint(220, 220, grey(0)), {220, 220, 0, 0, 40, 80, 16}},
        {"uniform white: every value blown", paint(220, 220, grey(255)), {220, 220, 0, 0, 40, 80, 16}},
        // One vertical edge 64 | 192: 219 rows × 128 over 219 × 219 pairs, D = 0.5845, 6 D = 3.51; the
        // mean is exactly 128 and nothing is clipped.
        {"two-tone edge",
         paint(220, 220,
               [](std::uint32_t x, std::uint32_t) {
                   return x < 110 ? Rgb{64, 64, 64} : Rgb{192, 192, 192};
               }),
         {220, 220, 4, 100, 40, 80, 47}},
        // Grey x in column x: D = 1, sharpness 6; 8 of 220 columns below 8 (220 × 8/220 = 8 points) and
        // a mean of 109.5 (30 × 18.5 / 128 = 4.34 points): exposure 87.66; technical 2.4 + 26.3 + 16.04.
        {"horizontal gradient",
         paint(220, 220,
               [](std::uint32_t x, std::uint32_t) {
                   const auto v = static_cast<std::uint8_t>(x);
                   return Rgb{v, v, v};
               }),
         {220, 220, 6, 88, 40, 80, 45}},
        // Reduced to 220 × 1: too thin for sharpness and exposure; 0.2 × 40.004 + 0.1 × 40 = 12.
        {"a thin strip", paint(500, 2, grey(128)), {500, 2, 0, 0, 40, 40, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measure_technical_scores(c.picture), c.expected) << c.name;
    }
}

TEST(TechnicalScores, TakeResolutionAndRatioFromThePicturesOwnSides) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t resolution;
        std::uint32_t ratio;
    };
    // Without pixels to look at, only the sides are measured.
    const Case cases[] = {
        {6000, 4000, 100, 100},  // 40 + 96, capped; 3:2
        {4000, 6000, 100, 100},  // 3:2 standing
        {1920, 1080, 48, 89},    // 40 + 8.29; 100 - 40 × 0.2778
        {1000, 1000, 44, 80},    // a square
        {3000, 1000, 52, 40},    // 3:1 and longer bottom out at 40
        {500, 250, 41, 80},      // exactly 40.5: halves round away from zero
        {0, 100, 40, 0},         // no side ratio without a side
    };
    for (const Case& c : cases) {
        const auto scores = measure_technical_scores(RgbImage{c.width, c.height, {}});
        EXPECT_EQ(scores.resolution, c.resolution) << c.width << " × " << c.height;
        EXPECT_EQ(scores.ratio, c.ratio) << c.width << " × " << c.height;
        EXPECT_EQ(scores.sharpness, 0U);
        EXPECT_EQ(scores.exposure, 0U);
    }
}

TEST(TechnicalScores, PublishTheTechnicalScoreFromUnroundedParts) {
    // 220 × 103 mid-grey: 30 + 0.2 × 40.09 + 0.1 × 74.56 = 45.47. Summing the published parts instead
    // (30 + 0.2 × 40 + 0.1 × 75 = 45.5) would give 46.
    EXPECT_EQ(measure_technical_scores(paint(220, 103, grey(128))),
              (records::ImageScores{220, 103, 0, 100, 40, 75, 45}));
}

TEST(ColourTraits, MeasureBrightnessSaturationContrastAndWarmth) {
    struct Case {
        std::string name;
        RgbImage picture;
        records::ImageTraits expected;
    };
    const Case cases[] = {
        // Y = 0.299 × 255 = 76.2: brightness 29.9; warmth 50 + 100 clamped.
        {"pure red", paint(200, 200, solid(255, 0, 0)), {30, 100, 0, 100}},
        // Y = 0.114 × 255: brightness 11.4; warmth 50 - 100 clamped.
        {"pure blue", paint(200, 200, solid(0, 0, 255)), {11, 100, 0, 0}},
        {"mid-grey", paint(200, 200, grey(128)), {50, 0, 0, 50}},
        {"black: no saturation without a colour", paint(200, 200, grey(0)), {0, 0, 0, 50}},
        // Luma 0 and 100 in equal parts: mean 50 (19.6 %), standard deviation 50, contrast 80.
        {"black beside grey 100",
         paint(200, 200,
               [](std::uint32_t x, std::uint32_t) {
                   return x < 100 ? Rgb{0, 0, 0} : Rgb{100, 100, 100};
               }),
         {20, 0, 80, 50}},
        // A quarter of saturated red on mid-grey: saturation 25; mean luma 0.75 × 128 + 0.25 × 76.245
        // (45.1 %); deviation 0.433 × 51.755 = 22.41, contrast 35.86; red over blue 63.75: warmth 75.
        {"a saturated patch",
         paint(200, 200,
               [](std::uint32_t x, std::uint32_t y) {
                   return x < 100 && y < 100 ? Rgb{255, 0, 0} : Rgb{128, 128, 128};
               }),
         {45, 25, 36, 75}},
        // Black and white halves: contrast 1.6 × 127.5 is capped.
        {"black and white halves",
         paint(200, 200,
               [](std::uint32_t x, std::uint32_t) {
                   return x < 100 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
               }),
         {50, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        const auto traits = measure_colour_traits(c.picture);
        ASSERT_TRUE(traits.has_value()) << c.name;
        EXPECT_EQ(*traits, c.expected) << c.name;
    }
}

TEST(ColourTraits, WorkOnAReducedCopyAndNeedAPixel) {
    // A large picture is reduced before measuring; a uniform one keeps its traits.
    EXPECT_EQ(measure_colour_traits(paint(1000, 600, solid(255, 0, 0))), (records::ImageTraits{30, 100, 0, 100}));
    EXPECT_FALSE(measure_colour_traits(RgbImage{}).has_value());
    EXPECT_FALSE(measure_colour_traits(RgbImage{10, 10, {}}).has_value()) << "a buffer that holds no pixel";
}

TEST(PublishMeasure, ClampsThenRoundsHalvesAwayFromZero) {
    struct Case {
        double value;
        std::uint32_t expected;
    };
    const Case cases[] = {{40.5, 41}, {44.5, 45}, {44.49, 44}, {0.5, 1}, {-3.0, 0}, {150.0, 100}, {99.5, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(publish_measure(c.value, 0.0, 100.0), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace zv::imaging
