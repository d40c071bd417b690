// The decode of a picture that is only kept reduced to fit a box (thumbnails) or resampled by its
// caller (web copies): a JPEG is reduced by the codec while it is decoded, yet the result keeps the
// sides, the look, the orientation and the refusals of the full decode followed by the reduction.

#include "imaging/decode.hpp"
#include "imaging/decoders.hpp"
#include "imaging/picture_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace zv::imaging {
namespace {

using test::Bytes;

constexpr std::uint32_t kBox = 256;

// Smooth light in every component: each sample a different slope across the picture.
Bytes gradient_samples(std::uint32_t width, std::uint32_t height, int components) {
    Bytes samples;
    samples.reserve(std::size_t{width} * height * static_cast<std::size_t>(components));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                const double across = (c % 2 == 0 ? x : y) / static_cast<double>(c % 2 == 0 ? width : height);
                samples.push_back(static_cast<std::uint8_t>(30 + 190 * (c < 2 ? across : 1.0 - across)));
            }
        }
    }
    return samples;
}

// Per sample; pictures of different sides differ as much as samples can.
double mean_difference_of_reduced(const RgbImage& a, const RgbImage& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
        return 255.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    }
    return sum / static_cast<double>(a.rgb.size());
}

RgbImage decoded(std::expected<RgbImage, std::string> result) {
    if (!result) {
        ADD_FAILURE() << result.error();
        return {};
    }
    return std::move(*result);
}

// The thumbnail as it was made before the codec reduced anything: the whole picture decoded, then
// reduced to fit by the area average.
RgbImage full_decode_then_reduce(const Bytes& jpeg) {
    return reduce_to_fit(decoded(decode_qualified_image(jpeg)), kBox);
}

TEST(JpegReduction, TakesTheLargestReductionThatKeepsBothSidesAtLeastTheFinalOnes) {
    struct Case {
        ImageSize full;
        ImageSize at_least;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {{6000, 4000}, {256, 171}, 8}, {{2041, 1361}, {256, 171}, 8},  // 255.1 × 170.1 rounded up, as the codec does
        {{2040, 1368}, {256, 171}, 4},                                 // 255 wide at 1/8
        {{1030, 700}, {256, 174}, 4},  {{600, 450}, {256, 192}, 2},   {{511, 511}, {256, 256}, 2},
        {{300, 300}, {256, 256}, 1},   {{4000, 100}, {256, 6}, 8},    {{100, 4000}, {6, 256}, 8},
        {{1200, 2400}, {256, 128}, 4},  // the shorter side decides
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codec::jpeg_reduction(c.full, c.at_least), c.expected) << c.full.width << " × " << c.full.height;
    }
}

TEST(PictureDecoder, OnlyTheJpegCodecDecodesAtTheReductionItIsAskedFor) {
    struct Case {
        std::string_view name;
        Bytes bytes;
        ImageSize at_least;
        ImageSize decoded;
    };
    const auto jpeg = [](std::uint32_t width, std::uint32_t height, int components) {
        return test::make_jpeg({.width = width,
                                .height = height,
                                .components = components,
                                .samples = gradient_samples(width, height, components)});
    };
    const Case cases[] = {
        {"colour JPEG", jpeg(2400, 1600, 3), {256, 171}, {300, 200}},
        {"grey JPEG", jpeg(1030, 700, 1), {256, 174}, {258, 175}},
        {"CMYK JPEG", jpeg(600, 450, 4), {256, 192}, {300, 225}},
        {"PNG", test::make_png(test::solid_picture(600, 450, 1, 2, 3)), {256, 192}, {600, 450}},
    };
    for (const auto& c : cases) {
        CodecMemory memory(codec::kMaxAllocation);
        auto decoder = c.name == "PNG" ? codec::open_png(c.bytes, memory) : codec::open_jpeg(c.bytes);
        ASSERT_TRUE(decoder.has_value()) << c.name << ": " << decoder.error();
        (*decoder)->reduce_towards(c.at_least);
        const auto pixels = (*decoder)->decode();
        ASSERT_TRUE(pixels.has_value()) << c.name << ": " << pixels.error();
        EXPECT_EQ((ImageSize{pixels->width, pixels->height}), c.decoded) << c.name;
        EXPECT_EQ(pixels->samples8.size(), std::size_t{c.decoded.width} * c.decoded.height * pixels->channels())
            << c.name;
    }
}

TEST(DecodeQualifiedImageToFit, KeepsTheSidesOfTheFullDecodeAndStaysCloseToItsPixels) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        int components;
        ImageSize expected;
    };
    const Case cases[] = {
        {2400, 1600, 3, {256, 171}},  // 1/8
        {1030, 700, 3, {256, 174}},   // 1/4
        {1049, 699, 3, {256, 171}},   // 1/4 gives 263 × 175, whose own fit would be 256 × 170
        {600, 450, 3, {256, 192}},    // 1/2
        {4000, 100, 3, {256, 6}},    {2400, 1600, 1, {256, 171}}, {2400, 1600, 4, {256, 171}},
    };
    for (const auto& c : cases) {
        const Bytes jpeg = test::make_jpeg({.width = c.width,
                                            .height = c.height,
                                            .components = c.components,
                                            .samples = gradient_samples(c.width, c.height, c.components),
                                            .quality = 90});
        const RgbImage reduced = decoded(decode_qualified_image_to_fit(jpeg, kBox));
        const RgbImage reference = full_decode_then_reduce(jpeg);
        const std::string name =
            std::to_string(c.width) + " × " + std::to_string(c.height) + " × " + std::to_string(c.components);
        ASSERT_EQ((ImageSize{reduced.width, reduced.height}), c.expected) << name;
        ASSERT_EQ((ImageSize{reference.width, reference.height}), c.expected) << name;
        EXPECT_LE(mean_difference_of_reduced(reduced, reference), 2.0) << name;
    }
}

TEST(DecodeQualifiedImageToFit, TurnsEveryRecordedOrientationUprightOnAReducedDecode) {
    // Stored quadrants a (top left, red), b (top right, green), c (bottom left, blue), d (bottom
    // right, white); each orientation names which stored quadrant lies in each upright corner.
    constexpr std::uint32_t picture_width = 2400;
    constexpr std::uint32_t picture_height = 1200;
    const std::array<std::array<std::uint8_t, 3>, 4> colours = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
    RgbImage stored = test::solid_picture(picture_width, picture_height, 0, 0, 0);
    for (std::uint32_t y = 0; y < picture_height; ++y) {
        for (std::uint32_t x = 0; x < picture_width; ++x) {
            const auto& colour = colours[(y < picture_height / 2 ? 0U : 2U) + (x < picture_width / 2 ? 0U : 1U)];
            std::copy_n(colour.begin(), 3, stored.rgb.begin() + static_cast<std::ptrdiff_t>(stored.offset(x, y)));
        }
    }
    const std::pair<std::uint16_t, std::string_view> cases[] = {{1, "abcd"}, {2, "badc"}, {3, "dcba"}, {4, "cdab"},
                                                                {5, "acbd"}, {6, "cadb"}, {7, "dbca"}, {8, "bdac"}};
    for (const auto& [orientation, corners] : cases) {
        const Bytes jpeg = test::make_jpeg({.width = picture_width,
                                            .height = picture_height,
                                            .samples = stored.rgb,
                                            .exif = test::exif_orientation_block(orientation)});
        const RgbImage thumbnail = decoded(decode_qualified_image_to_fit(jpeg, kBox));
        const bool turned = orientation >= 5;
        ASSERT_EQ((ImageSize{thumbnail.width, thumbnail.height}), (turned ? ImageSize{128, 256} : ImageSize{256, 128}))
            << "orientation " << orientation;
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const std::uint32_t x = corner % 2 == 0 ? thumbnail.width / 4 : thumbnail.width * 3 / 4;
            const std::uint32_t y = corner < 2 ? thumbnail.height / 4 : thumbnail.height * 3 / 4;
            const auto& expected = colours[static_cast<std::size_t>(corners[corner] - 'a')];
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(thumbnail.rgb[thumbnail.offset(x, y) + c], expected[c], 24)
                    << "orientation " << orientation << ", corner " << corner << ", sample " << c;
            }
        }
        EXPECT_LE(mean_difference_of_reduced(thumbnail, full_decode_then_reduce(jpeg)), 2.0)
            << "orientation " << orientation;
    }
}

// A JPEG whose frame header claims other sides than its data holds: decoding its pixels would fail
// in the codec, so only a check made on the header's full sides gives the budget refusal.
Bytes with_claimed_sides(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(DecodeQualifiedImageToFit, RefusesAPictureOverThePixelBudgetBeforeDecodingAny) {
    const Bytes small = test::make_jpeg(test::solid_picture(16, 16, 10, 20, 30));
    const auto over = decode_qualified_image_to_fit(with_claimed_sides(small, 8001, 4000), kBox);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), kPixelBudgetExceeded);
    // Within the budget the same lie reaches the codec, which finds the data missing.
    const auto within = decode_qualified_image_to_fit(with_claimed_sides(small, 8000, 4000), kBox);
    ASSERT_FALSE(within.has_value());
    EXPECT_NE(within.error(), kPixelBudgetExceeded);
}

TEST(DecodeQualifiedImageTowards, TellsWhereTheWholePictureLiesInWhatTheCodecDecoded) {
    struct Case {
        std::uint32_t width;  // stored
        std::uint32_t height;
        std::uint16_t orientation;
        ImageSize wanted;  // upright
        ImageSize decoded;
        SourceRegion whole;
    };
    const Case cases[] = {
        {2400, 1600, 1, {256, 171}, {300, 200}, {0, 0, 300, 200}},
        {1203, 805, 1, {256, 171}, {301, 202}, {0, 0, 300.75, 201.25}},        // by 4, sides rounded up
        {1203, 805, 6, {171, 256}, {202, 301}, {0.75, 0, 201.25, 300.75}},     // the rule sees the upright sides
        {1203, 805, 3, {256, 171}, {301, 202}, {0.25, 0.75, 300.75, 201.25}},  // the padding comes first
        {1203, 805, 8, {171, 256}, {202, 301}, {0, 0.25, 201.25, 300.75}},
        {600, 450, 1, {600, 450}, {600, 450}, {0, 0, 600, 450}},  // wanted whole: decoded whole
        {600, 450, 1, {599, 449}, {600, 450}, {0, 0, 600, 450}},  // no reduction leaves enough
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + " × " + std::to_string(c.height) + " orientation " +
                                 std::to_string(c.orientation) + " towards " + std::to_string(c.wanted.width);
        const Bytes jpeg = test::make_jpeg({.width = c.width,
                                            .height = c.height,
                                            .samples = gradient_samples(c.width, c.height, 3),
                                            .exif = test::exif_orientation_block(c.orientation)});
        std::vector<ImageSize> asked;
        PixelMemory memory;
        const auto decoded = decode_qualified_image_towards(jpeg, memory, [&](ImageSize upright) {
            asked.push_back(upright);
            return c.wanted;
        });
        ASSERT_TRUE(decoded) << name << ": " << decoded.error();
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(asked, (std::vector{turned ? ImageSize{c.height, c.width} : ImageSize{c.width, c.height}})) << name;
        EXPECT_EQ(decoded->wanted, c.wanted) << name;
        EXPECT_EQ((ImageSize{decoded->picture.width, decoded->picture.height}), c.decoded) << name;
        EXPECT_DOUBLE_EQ(decoded->whole.width, c.whole.width) << name;
        EXPECT_DOUBLE_EQ(decoded->whole.height, c.whole.height) << name;
        EXPECT_DOUBLE_EQ(decoded->whole.x, c.whole.x) << name;
        EXPECT_DOUBLE_EQ(decoded->whole.y, c.whole.y) << name;
    }
}

// The budgets are those of the full picture, however small the wanted copy: at 1/8 this header
// would announce half a megapixel.
TEST(DecodeQualifiedImageTowards, RefusesAPictureOverThePixelBudgetBeforeDecodingAny) {
    const Bytes small = test::make_jpeg(test::solid_picture(16, 16, 10, 20, 30));
    const auto tiny = [](ImageSize) { return ImageSize{16, 8}; };
    PixelMemory memory;
    const auto over = decode_qualified_image_towards(with_claimed_sides(small, 8001, 4000), memory, tiny);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), kPixelBudgetExceeded);
    const auto within = decode_qualified_image_towards(with_claimed_sides(small, 8000, 4000), memory, tiny);
    ASSERT_FALSE(within.has_value());
    EXPECT_NE(within.error(), kPixelBudgetExceeded);
}

TEST(DecodeQualifiedImageToFit, LeavesAPictureThatCannotBeHalvedToTheFullDecode) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    // Within the box the picture comes out whole; at 300 a halving would leave 150, too small.
    const Case cases[] = {{256, 200}, {256, 256}, {120, 90}, {300, 300}, {509, 200}};
    for (const auto& c : cases) {
        RgbImage noise = test::solid_picture(c.width, c.height, 0, 0, 0);
        for (std::size_t i = 0; i < noise.rgb.size(); ++i) {
            noise.rgb[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
        }
        const Bytes jpeg = test::make_jpeg(noise, 90);
        const RgbImage whole = decoded(decode_qualified_image(jpeg));
        const RgbImage expected = c.width <= kBox && c.height <= kBox ? whole : reduce_to_fit(whole, kBox);
        EXPECT_EQ(decoded(decode_qualified_image_to_fit(jpeg, kBox)), expected) << c.width << " × " << c.height;
    }
}

}  // namespace
}  // namespace zv::imaging
