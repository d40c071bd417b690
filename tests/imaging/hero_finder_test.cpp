/*
 * Tests hero picture selection. analyse_hero_picture reduces a picture and measures the spread of
 * its four thirds, as zone_deviation does for one rectangle, and pick_text_zone then chooses where
 * text could sit. Width, orientation and a technical score combine into a hero score with desktop
 * and mobile recommendations. evaluate_hero_candidate does the same from a file, and
 * serialize_hero_analysis writes the result as JSON. Pictures are built in memory from grey
 * shades, so every deviation and score can be worked out by hand.
 */
#include "imaging/hero_finder.hpp"

#include "imaging/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zv::imaging {
namespace {

using Shade = std::function<std::uint8_t(std::uint32_t x, std::uint32_t y)>;

// Gives red, green and blue the same shade at each position RgbImage::offset returns. The width is
// widened to std::size_t before multiplying, so width × height × 3 is not computed in 32 bits.
RgbImage grey_picture(std::uint32_t width, std::uint32_t height, const Shade& shade) {
    RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = picture.offset(x, y);
            picture.rgb[at] = picture.rgb[at + 1] = picture.rgb[at + 2] = shade(x, y);
        }
    }
    return picture;
}

RgbImage mid_grey(std::uint32_t width, std::uint32_t height) {
    // A uniform shade leaves every third with zero deviation, so the text space is 100 whatever
    // the size.
    return grey_picture(width, height, [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 128; });
}

// A 200 × 200 picture (its own working copy) that is calm where `calm` says so and a black and white
// checkerboard (deviation 127.5) everywhere else.
RgbImage calm_where(const std::function<bool(std::uint32_t x, std::uint32_t y)>& calm) {
    return grey_picture(200, 200, [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
        if (calm(x, y)) return 128;
        return (x + y) % 2 == 0 ? 0 : 255;
    });
}

TEST(ZoneDeviation, IsTheStandardDeviationOfTheRectangleCutToThePicture) {
    const GreyImage stripes{4, 2, {0, 10, 0, 10, 0, 10, 0, 10}};
    // Arguments are the left, top, right and bottom bounds, with right and bottom excluded. The
    // stripes alternate 0 and 10, so the mean is 5 and every pixel lies 5 from it. Dividing by the
    // pixel count gives a deviation of 5.
    EXPECT_FLOAT_EQ(zone_deviation(stripes, 0, 0, 4, 2), 5.0F);
    EXPECT_FLOAT_EQ(zone_deviation(stripes, 1, 0, 2, 2), 0.0F) << "one column of tens";
    EXPECT_FLOAT_EQ(zone_deviation(stripes, 0, 0, 100, 100), 5.0F) << "bounds beyond the picture";
    // An empty or out-of-picture rectangle yields 0 rather than failing.
    EXPECT_FLOAT_EQ(zone_deviation(stripes, 2, 0, 2, 2), 0.0F) << "no column";
    EXPECT_FLOAT_EQ(zone_deviation(stripes, 0, 5, 4, 9), 0.0F) << "rows below the picture";
}

TEST(PickTextZone, NamesTheCalmestThirdEarliestFirstWhenItLeavesRoomForAText) {
    struct Case {
        ThirdDeviations deviations;
        std::string_view word;
        float space;
    };
    // Thirds come in the order top, bottom, left, right, and ties go to the earliest. The space is
    // 100 − 1.6 × the smallest deviation, floored at 0: for example 100 − 1.6 × 3 = 95.2. A zone
    // is named only when the space reaches 45, which 34.375 × 1.6 = 55 exactly meets.
    const Case cases[] = {
        {{0, 0, 0, 0}, "top", 100.0F},         {{5, 5, 3, 3}, "left", 95.2F},  // left before right
        {{5, 3, 5, 3}, "bottom", 95.2F},                                       // bottom before right
        {{10, 2, 2, 1}, "right", 98.4F},       {{34.3F, 50, 50, 50}, "top", 45.12F},
        {{34.375F, 50, 50, 50}, "top", 45.0F},  // exactly 45 is room enough
        {{34.4F, 50, 50, 50}, "none", 44.96F},  // published as 45 all the same
        {{70, 80, 90, 99}, "none", 0.0F},       // clamped
    };
    for (const Case& c : cases) {
        const TextZone zone = pick_text_zone(c.deviations);
        EXPECT_EQ(zone.word, c.word) << c.deviations.top;
        EXPECT_NEAR(zone.space, c.space, 1e-4F) << c.deviations.top;
    }
}

TEST(HeroAnalysis, FindsTheCalmThirdOfThePicture) {
    struct Case {
        std::string name;
        std::function<bool(std::uint32_t x, std::uint32_t y)> calm;
        std::string text_zone;
        std::uint32_t text_space;
    };
    // On a 200-pixel side, calm bands of 66 rows or columns are enough for their third to score
    // 100. The busy checkerboard gives 100 − 1.6 × 127.5 = −104, floored to 0, with no zone named.
    const Case cases[] = {
        {"a plain sky", [](std::uint32_t, std::uint32_t y) { return y < 66; }, "top", 100},
        {"a plain floor", [](std::uint32_t, std::uint32_t y) { return y >= 133; }, "bottom", 100},
        {"a plain wall on the left", [](std::uint32_t x, std::uint32_t) { return x < 66; }, "left", 100},
        {"a plain wall on the right", [](std::uint32_t x, std::uint32_t) { return x >= 133; }, "right", 100},
        {"sky and floor: the top wins", [](std::uint32_t, std::uint32_t y) { return y < 66 || y >= 133; }, "top", 100},
        {"both walls: the left wins", [](std::uint32_t x, std::uint32_t) { return x < 66 || x >= 133; }, "left", 100},
        {"busy everywhere", [](std::uint32_t, std::uint32_t) { return false; }, "none", 0},
    };
    for (const Case& c : cases) {
        const auto analysis = analyse_hero_picture(calm_where(c.calm));
        ASSERT_TRUE(analysis.has_value()) << c.name;
        EXPECT_EQ(analysis->text_zone, c.text_zone) << c.name;
        EXPECT_EQ(analysis->text_space, c.text_space) << c.name;
    }
}

TEST(HeroAnalysis, ScoresOrientationWidthAndBannerFit) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        records::HeroAnalysis expected;
    };
    // Uniform mid-grey pictures: the text space is 100 (all thirds flat) and the technical score is
    // 30 + 0.2 resolution + 0.1 ratio. The hero score is 0.2 width score + 30 + 0.3 technical + 0.2
    // orientation score.
    const Case cases[] = {
        // 20 + 30 + 0.3 × 50 + 0.2 × 94 = 83.8
        {1920, 1280, {1920, 1280, "landscape", 84, 50, "top", 100, true, false}},
        // 16.67 + 30 + 0.3 × 48 + 0.2 × 97.67 = 80.6
        {1600, 900, {1600, 900, "landscape", 81, 48, "top", 100, true, false}},
        {1599, 900, {1599, 900, "landscape", 81, 48, "top", 100, false, false}},
        // 11.25 + 30 + 0.3 × 49 + 14.4 = 70.35
        {1080, 1620, {1080, 1620, "portrait", 70, 49, "top", 100, false, true}},
        // 10.42 + 30 + 0.3 × 47 + 12 = 66.5
        {1000, 1000, {1000, 1000, "square", 67, 47, "top", 100, false, true}},
        // 11.46 + 30 + 0.3 × 47 + 12 = 67.6
        {1100, 1000, {1100, 1000, "square", 68, 47, "top", 100, false, false}},
        // a side ratio of exactly 1.15 is still square: 11.98 + 30 + 0.3 × 48 + 12 = 68.4
        {1150, 1000, {1150, 1000, "square", 68, 48, "top", 100, false, false}},
        // exactly 0.87 too: 9.06 + 30 + 0.3 × 47 + 12 = 65.2
        {870, 1000, {870, 1000, "square", 65, 47, "top", 100, false, true}},
    };
    // The first term is width / 96: 1920 / 96 = 20 and 1000 / 96 = 10.42. The hero score rounds to
    // the nearest integer with halves going up, so 66.5 becomes 67. Sides in a ratio from 0.87 to
    // 1.15 inclusive count as square. 1599 × 900 scores like 1600 × 900 but loses the desktop
    // recommendation. Here mobile is recommended exactly when the width does not exceed the
    // height.
    for (const Case& c : cases) {
        const auto analysis = analyse_hero_picture(mid_grey(c.width, c.height));
        ASSERT_TRUE(analysis.has_value()) << c.width << " × " << c.height;
        EXPECT_EQ(*analysis, c.expected) << c.width << " × " << c.height;
    }
}

TEST(HeroAnalysis, GivesNothingForAPictureTooThinForThirds) {
    // After reduction to a width of 200, fewer than 3 rows gives no analysis and 3 rows are
    // enough. An empty picture also gives nothing.
    EXPECT_FALSE(analyse_hero_picture(mid_grey(3000, 9)).has_value()) << "reduced to 200 × 1";
    EXPECT_FALSE(analyse_hero_picture(mid_grey(1000, 9)).has_value()) << "reduced to 200 × 2";
    EXPECT_TRUE(analyse_hero_picture(mid_grey(600, 9)).has_value()) << "reduced to 200 × 3";
    EXPECT_FALSE(analyse_hero_picture(RgbImage{}).has_value());
}

TEST(EvaluateHeroCandidate, DecodesTheFileOrGivesNothing) {
    const zv::test::TempDir dir;
    const RgbImage picture = mid_grey(1920, 1280);
    const auto png = dir.write("ciel.png", test::as_string(test::make_png(picture)));
    // PNG is lossless, so the decoded pixels equal the in-memory picture and both analyses match
    // exactly.
    EXPECT_EQ(evaluate_hero_candidate(png), analyse_hero_picture(picture));
    // Content that is not a picture, a missing file and a decodable but too thin picture all give
    // an empty result, not an error.
    EXPECT_FALSE(evaluate_hero_candidate(dir.write("note.jpg", "pas une image")).has_value());
    EXPECT_FALSE(evaluate_hero_candidate(dir / "absent.jpg").has_value());
    EXPECT_FALSE(evaluate_hero_candidate(dir.write("fin.png", test::as_string(test::make_png(mid_grey(1000, 9))))))
        << "decodes, but too thin";
}

TEST(EvaluateHeroCandidate, IsWrittenWithItsKeysInDeclaredOrder) {
    // Keys are camelCase and follow the declared field order, so the whole text can be compared as
    // one string.
    EXPECT_EQ(serialize_hero_analysis({1920, 1280, "landscape", 90, 70, "top", 100, true, false}),
              R"({"width":1920,"height":1280,"orientation":"landscape","heroScore":90,"technical":70,)"
              R"("textZone":"top","textSpace":100,"recommendDesktop":true,"recommendMobile":false})");
}

}  // namespace
}  // namespace zv::imaging
