/*
 * Drives the get_media_thumbnail command through a Studio that has real files on disk. A small
 * JPEG produced in memory is written next to a non-picture clip. The picture is answered with a
 * JSON data-URL string and the video kind with JSON null. A poisoned catalogue makes the command
 * refuse with the lock error, even for a valid picture.
 */
#include "app_fixture.hpp"

#include "core/media_kind.hpp"
#include "imaging/jpeg_encode.hpp"
#include "json/value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::app::test {
namespace {

std::string small_jpeg() {
    // A 64×48 RGB picture with every channel at 200, encoded at quality 90. It is returned as a
    // std::string so it can be written as file content.
    imaging::RgbImage picture{64, 48, std::vector<std::uint8_t>(64 * 48 * 3, 200)};
    auto bytes = imaging::encode_jpeg(picture, 90);
    EXPECT_TRUE(bytes.has_value());
    return {bytes->begin(), bytes->end()};
}

std::string thumbnail_request(const std::string& path, std::string_view kind) {
    // sizeBytes and extension are fixed, whatever file the path names, so only the path and the
    // kind change between requests.
    json::Value args = {{"filePath", path}, {"mediaType", kind}, {"extension", "jpg"}, {"sizeBytes", 1000}};
    return args.dump();
}

TEST(MediaThumbnailCommand, AnswersADataUrlForAPictureAndNullForOtherMedia) {
    Studio studio;
    const auto picture = studio.dir.write("card/photo.jpg", small_jpeg());
    const auto clip = studio.dir.write("card/clip.mp4", "not a picture");

    const CommandReply photo =
        studio.call("get_media_thumbnail", thumbnail_request(picture.string(), core::kKindPhoto));
    ASSERT_TRUE(photo.has_value()) << photo.error();
    // rfind from position 0 tests only the prefix: the reply is a JSON string, hence the leading
    // quote, holding a JPEG data URL.
    EXPECT_EQ(photo->rfind("\"data:image/jpeg;base64,", 0), 0U) << photo->substr(0, 40);

    const CommandReply video = studio.call("get_media_thumbnail", thumbnail_request(clip.string(), core::kKindVideo));
    ASSERT_TRUE(video.has_value()) << video.error();
    EXPECT_EQ(*video, "null");
}

TEST(MediaThumbnailCommand, APoisonedCatalogueRefusesBeforeAnyPictureWork) {
    Studio studio;
    const auto picture = studio.dir.write("card/photo.jpg", small_jpeg());
    // Poisoned before the call, so the refusal cannot depend on the picture, which is valid.
    studio.poison_catalogue();
    const CommandReply reply =
        studio.call("get_media_thumbnail", thumbnail_request(picture.string(), core::kKindPhoto));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zv::app::test
