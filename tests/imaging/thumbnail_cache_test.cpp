/*
 * Drives get_media_thumbnail end to end: a photo, or the smallest embedded JPEG of a RAW, is
 * reduced to fit 256, stored as a JPEG named by 64 hex digits in a folder under the data
 * directory, and answered as a base64 data URL, with later requests served from the stored bytes.
 * The fixture keeps the data directory and the photos in two separate temporary directories, and
 * its helpers decode an answer back to pixels, list the cache folder in sorted order and read the
 * failure log. Other tests cover concurrent requests, damaged entries, the capped failure log,
 * eviction by age, entry limits, a linked cache root and a lock held when an exception left it.
 */
#include "imaging/thumbnail_cache.hpp"

#include "core/file_fixtures.hpp"
#include "imaging/decode.hpp"
#include "imaging/picture_fixtures.hpp"
#include "imaging/raw_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace zv::imaging {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Every thumbnail answer starts with this prefix; picture_of strips it before decoding.
constexpr std::string_view kPrefix = "data:image/jpeg;base64,";

// EVP_DecodeBlock writes 3 bytes for every 4 characters, including the zero bytes that '=' padding
// stands for, so the '=' among the last two characters are subtracted. For example "QQ==" decodes
// to 3 bytes, minus 2, leaving 1. The text must hold at least two characters.
Bytes base64_decode(std::string_view text) {
    Bytes out(text.size() / 4 * 3 + 3);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(written) -
               static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '=')));
    return out;
}

// A picture whose JPEG is not trivially small.
RgbImage noise(std::uint32_t width, std::uint32_t height) {
    // Each sample comes from its index times a constant, keeping bits 24 to 31 of the product, so
    // neighbouring samples differ widely and the JPEG does not shrink to almost nothing.
    RgbImage picture = test::solid_picture(width, height, 0, 0, 0);
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        picture.rgb[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    }
    return picture;
}

class ThumbnailCache : public ::testing::Test {
protected:
    // The failure logs live in the root and the thumbnails in its subfolder.
    fs::path root() const { return thumbnail_cache_root(data_.path()); }
    fs::path folder() const { return root() / kThumbnailFolderName; }

    // A failed call becomes an exception so the test stops loudly, while an empty optional,
    // meaning no thumbnail, is handed back. The budget is given in MB.
    std::optional<std::string> request(const fs::path& file, std::string_view type = "photo",
                                       std::uint32_t mb = 512) const {
        const auto answer = get_media_thumbnail(data_.path(), file.string(), type, mb);
        if (!answer) {
            throw std::runtime_error(answer.error());
        }
        return *answer;
    }

    // The thumbnail of an answer, decoded.
    static RgbImage picture_of(const std::optional<std::string>& answer) {
        // The answer must be a JPEG data URL; anything else throws, so a test asking for pixels
        // fails on a missing thumbnail.
        if (!answer || !answer->starts_with(kPrefix)) {
            throw std::runtime_error("pas de miniature");
        }
        auto decoded = decode_qualified_image(base64_decode(std::string_view(*answer).substr(kPrefix.size())));
        if (!decoded) {
            throw std::runtime_error(decoded.error());
        }
        return std::move(*decoded);
    }

    // The listing is sorted so that two listings compare equal whatever order the directory gives,
    // and it is empty when the folder was never made.
    std::vector<fs::path> cached_files() const {
        std::vector<fs::path> files;
        if (fs::exists(folder())) {
            for (const auto& entry : fs::directory_iterator(folder())) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // An empty string stands for a missing log, so comparing with "" asserts that no failure was
    // logged.
    std::string log_text() const {
        return fs::exists(root() / "thumbnails.log") ? zv::test::read_file(root() / "thumbnails.log") : "";
    }

    // Photos are written outside the data directory, so the cache folder only ever holds what the
    // cache wrote; writing the same name again replaces the photo.
    fs::path photo(std::string_view name, const Bytes& bytes) const {
        return pictures_.write(name, test::as_string(bytes));
    }

    zv::test::TempDir data_;
    zv::test::TempDir pictures_;
};

// Settings are in MiB and the results in bytes: 0 and 10 rise to 64 MiB, 512 stays, and 20000
// falls to 8192 MiB.
TEST(ThumbnailBudget, ClampsTheStudioSettingBetween64MiBAnd8GiB) {
    const std::pair<std::uint32_t, std::uint64_t> cases[] = {
        {0, 67'108'864}, {10, 67'108'864}, {512, 536'870'912}, {8192, 8'589'934'592}, {20'000, 8'589'934'592}};
    for (const auto& [mb, expected] : cases) {
        EXPECT_EQ(clamp_thumbnail_budget(std::uint64_t{mb} * 1'048'576), expected) << mb;
    }
}

// Cases: 6000 × 4000 becomes 256 × 171 (170.7 rounded), 200 × 100 already fits and is kept whole,
// and 4000 × 100 becomes 256 × 6 (6.4 rounded). The first sample only needs to be near 90 because
// the thumbnail is a JPEG.
TEST_F(ThumbnailCache, ScalesDownToFit256AndNeverUp) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        bool jpeg;
        ImageSize expected;
    };
    const Case cases[] = {{6000, 4000, true, {256, 171}}, {200, 100, false, {200, 100}}, {4000, 100, false, {256, 6}}};
    for (const auto& c : cases) {
        const RgbImage picture = test::solid_picture(c.width, c.height, 90, 140, 200);
        const auto file = photo(std::to_string(c.width) + (c.jpeg ? ".jpg" : ".png"),
                                c.jpeg ? test::make_jpeg(picture, 80) : test::make_png(picture));
        const RgbImage thumbnail = picture_of(request(file));
        EXPECT_EQ((ImageSize{thumbnail.width, thumbnail.height}), c.expected) << c.width;
        EXPECT_NEAR(thumbnail.rgb[0], 90, 3);
    }
}

TEST_F(ThumbnailCache, MakesAThumbnailOnceAndServesTheSameBytesAgain) {
    const auto file = photo("mariage.jpg", test::make_jpeg(noise(640, 480), 85));
    const auto first = request(file);
    ASSERT_TRUE(first.has_value());
    const auto files = cached_files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // 64 lowercase hex digits followed by ".jpg" make 68 characters, so the first non-hex
    // character is the dot at index 64.
    ASSERT_EQ(name.size(), 68U) << name;
    EXPECT_TRUE(name.ends_with(".jpg")) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64U) << name;
    const auto made_at = fs::last_write_time(files[0]);

    // The second answer comes from the stored file: same bytes, no new file, an unchanged
    // modification time and no logged failure.
    EXPECT_EQ(request(file), first);
    EXPECT_EQ(cached_files(), files);
    EXPECT_EQ(fs::last_write_time(files[0]), made_at);
    EXPECT_EQ(log_text(), "");
}

// A page asks for several thumbnails at once, the same file among them more than once: every
// answer is the one a request alone gives, and the cache holds one thumbnail per file.
TEST_F(ThumbnailCache, RequestsAtOnceGiveWhatRequestsOneAtATimeGive) {
    // Even indices are JPEGs and odd ones PNGs, each with different sides so that every file has
    // its own thumbnail. asked holds every file twice, making twelve requests.
    std::vector<fs::path> files;
    for (std::uint32_t i = 0; i < 6; ++i) {
        files.push_back(
            photo("p" + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png"),
                  i % 2 == 0 ? test::make_jpeg(noise(700 + i, 500), 85) : test::make_png(noise(300, 260 + i))));
    }
    std::vector<fs::path> asked = files;
    asked.insert(asked.end(), files.begin(), files.end());

    std::vector<std::optional<std::string>> together(asked.size());
    {
        // Each jthread joins when this block ends, so together is complete after it.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            threads.emplace_back([&, i] { together[i] = request(asked[i]); });
        }
    }
    EXPECT_EQ(cached_files().size(), files.size());
    // The thumbnails are written before the cache lock is taken: the second of a file's is dropped.
    EXPECT_EQ(zv::test::temporary_leftovers(folder()), std::vector<std::string>{});
    EXPECT_EQ(log_text(), "");
    for (std::size_t i = 0; i < asked.size(); ++i) {
        ASSERT_TRUE(together[i].has_value()) << i;
        // The index i % files.size() pairs each second request with the first one for the same
        // file.
        EXPECT_EQ(together[i], together[i % files.size()]) << i;
    }

    // Once the made files are deleted, one-at-a-time requests must give the same bytes and the
    // same names, so both the encoding and the naming depend only on the photo.
    const auto made_together = cached_files();
    for (const auto& file : made_together) {
        fs::remove(file);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(request(files[i]), together[i]) << i;
    }
    EXPECT_EQ(cached_files(), made_together);
}

// Changed content gives a new thumbnail, here with red 200, and a moved file gives yet another;
// the older files stay, making three.
TEST_F(ThumbnailCache, GivesAChangedOrMovedPhotoANewThumbnailAndKeepsTheOld) {
    const auto file = photo("a.png", test::make_png(test::solid_picture(50, 50, 1, 2, 3)));
    ASSERT_TRUE(request(file).has_value());
    photo("a.png", test::make_png(test::solid_picture(50, 50, 200, 2, 3)));
    EXPECT_EQ(picture_of(request(file)).rgb[0], 200);
    fs::rename(file, pictures_ / "b.png");
    ASSERT_TRUE(request(pictures_ / "b.png").has_value());
    EXPECT_EQ(cached_files().size(), 3u);
}

// The type is matched exactly, so "Photo" and an empty type are refused like other media, with no
// cache file and no log line.
TEST_F(ThumbnailCache, AnswersNothingForOtherMediaTypesAndWritesNothing) {
    const auto file = photo("a.png", test::make_png(test::solid_picture(8, 8, 1, 2, 3)));
    for (const std::string_view type : {"video", "audio", "document", "unknown", "Photo", ""}) {
        EXPECT_EQ(request(file, type), std::nullopt) << type;
    }
    EXPECT_TRUE(cached_files().empty());
    EXPECT_EQ(log_text(), "");
}

TEST_F(ThumbnailCache, RemakesADamagedCachedThumbnail) {
    const auto file = photo("a.png", test::make_png(test::solid_picture(40, 30, 10, 20, 30)));
    const auto first = request(file);
    const fs::path cached = cached_files().at(0);
    // Two damages, an oversized 2 MiB file and a short text, each overwrite the cached file in
    // place; the request must rebuild the same bytes under the same single name.
    for (const std::string& damage : {std::string(2 * 1'048'576, 'x'), std::string("pas une image")}) {
        data_.write(fs::relative(cached, data_.path()).string(), damage);
        EXPECT_EQ(request(file), first);
        EXPECT_EQ(cached_files(), std::vector<fs::path>{cached});
    }
}

// An absent file and a file holding only the JPEG start markers each fail; the first failure goes
// to thumbnails.log and the second to thumbnails.01.log.
TEST_F(ThumbnailCache, LogsAFailureAndAnswersNothing) {
    EXPECT_EQ(request(pictures_ / "absente.jpg"), std::nullopt);
    const auto unreadable = photo("casse.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
    EXPECT_EQ(request(unreadable), std::nullopt);

    const std::string first = log_text();
    // One line: the UTC time, the path, the reason — tab separated.
    const std::size_t time_end = first.find('\t');
    ASSERT_NE(time_end, std::string::npos) << first;
    const std::string time = first.substr(0, time_end);
    // An ISO time has its 'T' at index 10 and, in UTC, ends with "+00:00".
    EXPECT_EQ(time.find('T'), 10U) << time;
    EXPECT_TRUE(time.ends_with("+00:00")) << time;
    const std::string rest = first.substr(time_end + 1);
    const std::string path_field = (pictures_ / "absente.jpg").string() + "\t";
    EXPECT_TRUE(rest.starts_with(path_field)) << first;
    // The reason must hold some text before the OS error code of the absent file.
    EXPECT_TRUE(rest.ends_with(" (os error 2)\n")) << first;
    EXPECT_GT(rest.size(), path_field.size() + std::string(" (os error 2)\n").size()) << first;
    EXPECT_NE(zv::test::read_file(root() / "thumbnails.01.log").find("\t" + unreadable.string() + "\t"),
              std::string::npos);
    EXPECT_TRUE(cached_files().empty());
}

// A path of 1100 characters is cut to 1024, and 1100 two-byte "é" are cut to 1024 characters,
// which is 2048 bytes.
TEST_F(ThumbnailCache, FailureLogCutsLongTextsAndStopsAfter32Files) {
    const std::string long_path(1100, 'p');
    std::string accented;
    for (int i = 0; i < 1100; ++i) {
        accented += "é";
    }
    fs::create_directories(root());
    log_thumbnail_failure(data_.path(), long_path, accented);
    const std::string line = log_text();
    EXPECT_NE(line.find("\t" + std::string(1024, 'p') + "\t"), std::string::npos);
    EXPECT_TRUE(line.ends_with("\t" + accented.substr(0, 2 * 1024) + "\n"));

    // Thirty-one more failures reach thumbnails.31.log, 32 log files in all, after which a failure
    // adds no entry to the root.
    for (int i = 1; i < 32; ++i) {
        log_thumbnail_failure(data_.path(), "x", "y");
    }
    ASSERT_TRUE(fs::exists(root() / "thumbnails.31.log"));
    // The folder is made before counting, so a request that creates it cannot change the count.
    fs::create_directories(folder());
    const auto before = std::distance(fs::directory_iterator(root()), fs::directory_iterator());
    EXPECT_EQ(request(pictures_ / "absente.jpg"), std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), before);
}

// A RAW file is a TIFF-like container: here some bytes, an embedded JPEG, more bytes.
Bytes raw_file(std::size_t before, const Bytes& jpeg, std::size_t after) {
    // The filler bytes 0x2A surround the JPEG so the cache has to search for it.
    Bytes raw(before, 0x2A);
    raw.insert(raw.end(), jpeg.begin(), jpeg.end());
    raw.resize(raw.size() + after, 0x2A);
    return raw;
}

// The 300 × 200 preview lies 100000 bytes in and the 64 × 48 JPEG after it, and the thumbnail is
// the 64 × 48 one, unreduced since it fits the box.
TEST_F(ThumbnailCache, ThumbnailsARawFileFromItsSmallestEmbeddedJpegInItsFirst8MiB) {
    const Bytes preview = test::make_jpeg(noise(300, 200), 90);
    const Bytes small = test::make_jpeg(noise(64, 48), 90);
    Bytes raw = raw_file(100'000, preview, 1000);
    raw.insert(raw.end(), small.begin(), small.end());
    const auto file = photo("IMG_0001.CR2", raw);
    const RgbImage thumbnail = picture_of(request(file, "photo_raw"));
    EXPECT_EQ(thumbnail.width, 64u);
    EXPECT_EQ(thumbnail.height, 48u);

    // Its key holds the modification time: touching the file makes a new thumbnail.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    ASSERT_TRUE(request(file, "photo_raw").has_value());
    EXPECT_EQ(cached_files().size(), 2u);

    // A JPEG starting right at kRawKeyPrefixBytes lies outside the searched prefix, so there is no
    // answer, yet nothing is logged.
    const auto far = photo("IMG_0002.CR2", raw_file(kRawKeyPrefixBytes, preview, 0));
    EXPECT_EQ(request(far, "photo_raw"), std::nullopt);
    EXPECT_EQ(log_text(), "");

    // A stream that has the markers of a JPEG but no picture is found, fails to decode and is logged.
    Bytes fake = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x02};
    // Zeros fill the stream between the markers and its end marker, so it is found as a JPEG and
    // then fails to decode.
    fake.resize(4000, 0);
    fake.insert(fake.end(), {0xFF, 0xD9});
    const auto broken = photo("IMG_0003.CR2", raw_file(10, fake, 10));
    EXPECT_EQ(request(broken, "photo_raw"), std::nullopt);
    EXPECT_NE(log_text().find(broken.string()), std::string::npos);
}

TEST_F(ThumbnailCache, ThumbnailsACameraRawWhoseStreamsOpenWithTheirHuffmanTables) {
    const raw_test::CameraRaw camera;
    const auto file = photo("IMG_0042.CR2", camera.file);
    const RgbImage thumbnail = picture_of(request(file, "photo_raw"));
    EXPECT_EQ(thumbnail.width, 160u);
    EXPECT_EQ(thumbnail.height, 120u);
    EXPECT_EQ(log_text(), "");
}

// Writes a 10-byte file and backdates its modification time by age_seconds, so the tests can set
// both the sizes and the age order.
void touch_thumbnail(const fs::path& path, int age_seconds) {
    std::ofstream(path, std::ios::binary) << "0123456789";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

// The name is n as 64 zero-padded lowercase hex digits plus ".jpg", the same form the cache gives
// its own files.
std::string hex_name(int n) {
    char name[80];
    std::snprintf(name, sizeof name, "%064x.jpg", n);
    return name;
}

// 4096 thumbnails sit in the folder, with hex_name(0) the oldest, plus three files not named in
// the cache's form: a text file, a short name and an upper-case name with ".JPG". Storing one more
// removes only the oldest thumbnail and none of the other files.
TEST_F(ThumbnailCache, RemovesTheOldestThumbnailWhenFullAndIgnoresOtherFiles) {
    fs::create_directories(folder());
    for (int i = 0; i < 4096; ++i) {
        touch_thumbnail(folder() / hex_name(i), 10'000 - i);  // 0 is the oldest
    }
    touch_thumbnail(folder() / "notes.txt", 20'000);
    touch_thumbnail(folder() / "ABC.jpg", 20'000);
    touch_thumbnail(folder() / ("ABCDEF" + hex_name(7).substr(6, 58) + ".JPG"), 20'000);

    const auto file = photo("a.png", test::make_png(test::solid_picture(8, 8, 1, 2, 3)));
    ASSERT_TRUE(request(file).has_value());
    EXPECT_FALSE(fs::exists(folder() / hex_name(0)));
    EXPECT_TRUE(fs::exists(folder() / hex_name(1)));
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder() / "ABC.jpg"));
    EXPECT_EQ(cached_files().size(), 4096u + 3u);
}

// More than 8192 entries of any kind make the request fail and log the need for manual cleaning.
TEST_F(ThumbnailCache, RefusesAFolderOfMoreThan8192Entries) {
    fs::create_directories(folder());
    for (int i = 0; i < 8193; ++i) {
        std::ofstream(folder() / ("autre-" + std::to_string(i)));
    }
    const auto file = photo("a.png", test::make_png(test::solid_picture(8, 8, 1, 2, 3)));
    EXPECT_EQ(request(file), std::nullopt);
    EXPECT_TRUE(log_text().ends_with("\tCache hors limite : nettoyage manuel nécessaire\n")) << log_text();
}

// Three 10-byte files stand with the oldest one protected. With 15 bytes incoming, 10 + 15 exceeds
// 22, so the two others are removed and it still fails with kThumbnailTooLarge. Later, 10 + 12
// equals 22 and fits once the newer file is removed, and the protected file survives both calls.
TEST_F(ThumbnailCache, TrimKeepsTheProtectedThumbnailAndRefusesWhatCannotFit) {
    fs::create_directories(folder());
    for (int i = 0; i < 3; ++i) {
        touch_thumbnail(folder() / hex_name(i), 100 - i);
    }
    const fs::path kept = folder() / hex_name(0);
    const auto trimmed = trim_thumbnail_cache(folder(), 15, kept, 22);  // 10 kept + 15 incoming > 22
    ASSERT_FALSE(trimmed.has_value());
    EXPECT_EQ(trimmed.error(), kThumbnailTooLarge);
    EXPECT_EQ(cached_files(), std::vector<fs::path>{kept});

    touch_thumbnail(folder() / hex_name(5), 1);
    EXPECT_TRUE(trim_thumbnail_cache(folder(), 12, kept, 22).has_value());  // removes only the newer one
    EXPECT_EQ(cached_files(), std::vector<fs::path>{kept});
}

TEST_F(ThumbnailCache, RefusesACacheRootReachedThroughALink) {
    const zv::test::TempDir elsewhere;
    // The parent is made so that the link can stand where the root would be.
    fs::create_directories(data_ / ".studio-cache");
    fs::create_directory_symlink(elsewhere.path(), root());
    const auto file = photo("a.png", test::make_png(test::solid_picture(8, 8, 1, 2, 3)));
    EXPECT_EQ(request(file), std::nullopt);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// The body runs in a child process, so the lock it leaves behind cannot reach other tests. The
// child exits with 0 only if the first request gave a thumbnail and the one after the exception,
// thrown while the lock was held, gave a value holding no thumbnail.
TEST(ThumbnailCacheDeathTest, AnAbnormalEndLeavesEveryLaterRequestWithoutThumbnail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const zv::test::TempDir data;
    const auto file = data.write("a.png", test::as_string(test::make_png(test::solid_picture(8, 8, 1, 2, 3))));
    EXPECT_EXIT(
        {
            const bool before = get_media_thumbnail(data.path(), file.string(), "photo", 512).value().has_value();
            try {
                auto held = thumbnail_cache_lock().lock();
                throw std::runtime_error("panne");
            } catch (const std::runtime_error&) {
            }
            const auto after = get_media_thumbnail(data.path(), file.string(), "photo", 512);
            std::exit(before && after.has_value() && !after->has_value() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zv::imaging
