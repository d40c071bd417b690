/*
 * Checks that the file-level measures decode a picture file first and then measure the decoded
 * pixels, so a lossy JPEG is judged by what the decoder gives rather than by the painted picture.
 * Scoring through one PixelMemory reused across pictures of different sides and formats must match
 * scoring each picture alone. Empty, truncated, unsupported or absent files must give no value,
 * and the serialized scores and traits must keep their keys in declared order.
 */
#include "imaging/scores.hpp"

#include "imaging/measures.hpp"
#include "imaging/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::imaging {
namespace {

// PNG is lossless, so the file's measures must equal those of the painted picture itself, while
// the JPEG is compared against its own decode from decode_picture_file.
TEST(PictureFileMeasures, DecodeTheFileThenMeasureWhatTheDecoderGives) {
    const zv::test::TempDir dir;
    const RgbImage red = test::solid_picture(300, 200, 255, 0, 0);
    const auto png = dir.write("rouge.png", test::as_string(test::make_png(red)));
    // Lossy: the decoded pixels differ from the painted ones, and the measures follow the decoded.
    const auto jpeg = dir.write("rouge.jpg", test::as_string(test::make_jpeg(red, 80)));

    EXPECT_EQ(score_image_technical(png), measure_technical_scores(red));
    // Pure red gives brightness 30, saturation 100, contrast 0 and warmth 100, in the field order
    // the serialization test below spells out.
    EXPECT_EQ(measure_image_colour(png), (records::ImageTraits{30, 100, 0, 100}));
    const auto decoded = decode_picture_file(jpeg);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(score_image_technical(jpeg), measure_technical_scores(*decoded));
    EXPECT_EQ(measure_image_colour(jpeg), measure_colour_traits(*decoded));
}

TEST(PictureFileMeasures, ScoreTheSameThroughMemoryKeptFromPictureToPicture) {
    const zv::test::TempDir dir;
    const struct {
        const char* name;
        RgbImage picture;
    } pictures[] = {
        {"grand.jpg", test::solid_picture(600, 400, 200, 120, 40)},
        {"petit.jpg", test::solid_picture(90, 300, 10, 10, 10)},
        {"moyen.png", test::solid_picture(300, 300, 250, 250, 250)},
        {"autre.jpg", test::solid_picture(600, 400, 128, 128, 128)},
    };
    // One memory serves every picture in turn, across sides 600 × 400, 90 × 300 and 300 × 300, so
    // a buffer left from a larger picture must not change a smaller one's score. After that use, a
    // missing file must still give nothing.
    PixelMemory memory;
    for (const auto& [name, picture] : pictures) {
        const std::string bytes = std::string(name).ends_with(".png") ? test::as_string(test::make_png(picture))
                                                                      : test::as_string(test::make_jpeg(picture, 85));
        const auto path = dir.write(name, bytes);
        const auto alone = score_image_technical(path);
        ASSERT_TRUE(alone.has_value()) << name;
        EXPECT_EQ(score_image_technical(path, memory), alone) << name;
    }
    EXPECT_FALSE(score_image_technical(dir / "absent.jpg", memory).has_value());
}

// The refused files are an empty JPEG, a bare GIF header and a JPEG cut to its first 40 bytes; an
// absent path is refused the same way.
TEST(PictureFileMeasures, GiveNothingForAFileTheDecoderRefuses) {
    const zv::test::TempDir dir;
    const struct {
        std::string name;
        std::string bytes;
    } refused[] = {
        {"vide.jpg", ""},
        {"anim.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)},
        {"tronque.jpg", test::as_string(test::make_jpeg(test::solid_picture(64, 64, 9, 9, 9))).substr(0, 40)},
    };
    for (const auto& file : refused) {
        const auto path = dir.write(file.name, file.bytes);
        EXPECT_FALSE(score_image_technical(path).has_value()) << file.name;
        EXPECT_FALSE(measure_image_colour(path).has_value()) << file.name;
    }
    EXPECT_FALSE(score_image_technical(dir / "absent.jpg").has_value());
    EXPECT_FALSE(measure_image_colour(dir / "absent.jpg").has_value());
}

// The values map in order onto width, height, sharpness, exposure, resolution, ratio and
// technical, and the output has no spaces.
TEST(PictureFileMeasures, AreWrittenWithTheirKeysInDeclaredOrder) {
    EXPECT_EQ(
        serialize_image_scores({6000, 4000, 71, 95, 100, 100, 88}),
        R"({"width":6000,"height":4000,"sharpness":71,"exposure":95,"resolution":100,"ratio":100,"technical":88})");
    EXPECT_EQ(serialize_image_traits({30, 100, 0, 100}),
              R"({"brightness":30,"saturation":100,"contrast":0,"warmth":100})");
}

}  // namespace
}  // namespace zv::imaging
