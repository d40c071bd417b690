// Thumbnails of camera-sized photos (6000 × 4000 JPEG): get_media_thumbnail with an empty cache and
// then with a full one, against vipsthumbnail and ImageMagick's convert -thumbnail on the same files,
// in the same run. A peer that is not installed is skipped with a note. Prints figures; never fails.
//
//   ZV_BENCH_THUMBNAILS  number of photos (default 200)
//   ZV_BENCH_DIR         folder of the photos (default the system's temporary folder)

#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/thumbnail_cache.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
// Distinct pictures; the other photos are links to them, so that a large count costs no disk.
constexpr std::size_t kDistinctPictures = 8;
constexpr int kNameWidth = 34;

// Smooth light with fine grain, so that the JPEG has the size and detail of a real photo.
zv::imaging::RgbImage camera_picture(std::uint32_t seed) {
    zv::imaging::RgbImage picture{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t at = picture.offset(x, y);
            const int base[3] = {static_cast<int>(x * 200 / kWidth) + 30, static_cast<int>(y * 180 / kHeight) + 40,
                                 static_cast<int>((x + y + seed * 97) % 256)};
            for (int c = 0; c < 3; ++c) {
                picture.rgb[at + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(base[c] + grain(random), 0, 255));
            }
        }
    }
    return picture;
}

std::optional<std::vector<fs::path>> make_photos(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> photos;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / ("DSC_" + std::to_string(10000 + i) + ".jpg");
        if (i < kDistinctPictures) {
            const auto jpeg = zv::imaging::encode_jpeg(camera_picture(static_cast<std::uint32_t>(i)), 92);
            if (!jpeg || !write_file(path, *jpeg)) {
                return std::nullopt;
            }
        } else {
            std::error_code error;
            fs::create_hard_link(photos[i % kDistinctPictures], path, error);
            if (error) {
                fs::copy_file(photos[i % kDistinctPictures], path, error);
            }
            if (error) {
                return std::nullopt;
            }
        }
        photos.push_back(path);
    }
    return photos;
}

}  // namespace

int main() {
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_THUMBNAILS", 200));
    const fs::path work = bench_folder() / ("zv-bench-thumbnails-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(work / "photos", ignored);
    fs::create_directories(work / "vips", ignored);
    fs::create_directories(work / "convert", ignored);
    std::printf("Thumbnails (256 px, JPEG quality 85) of %zu photos of %u × %u in %s\n", count, kWidth, kHeight,
                work.c_str());

    const auto photos = make_photos(work / "photos", count);
    if (!photos) {
        std::printf("cannot write the test photos; nothing measured\n");
        fs::remove_all(work, ignored);
        return 0;
    }
    const auto all_made = [&](const fs::path& data_folder) {
        for (const auto& photo : *photos) {
            const auto answer = zv::imaging::get_media_thumbnail(data_folder, photo.string(), "photo", 512);
            if (!answer || !answer->has_value()) {
                return false;
            }
        }
        return true;
    };
    const auto made = seconds_of([&] { return all_made(work / "data"); });
    const auto served = seconds_of([&] { return all_made(work / "data"); });
    const Rates per_photo = [count](double seconds) {
        return formatted("%7.1f photos/s", static_cast<double>(count) / seconds);
    };
    print_row("get_media_thumbnail, empty cache", kNameWidth, made, per_photo);
    print_row("get_media_thumbnail, from the cache", kNameWidth, served, per_photo);

    const ProgramOutput quiet{.hide_errors = true};
    std::optional<double> vips;
    if (const auto program = find_program("vipsthumbnail")) {
        std::vector<std::string> arguments = {program->string(), "--size", "256x256", "-o",
                                              (work / "vips" / "%s.jpg[Q=85]").string()};
        for (const auto& photo : *photos) {
            arguments.push_back(photo.string());
        }
        vips = seconds_of([&] { return run_program(arguments, quiet); });
        print_row("vipsthumbnail", kNameWidth, vips, per_photo);
    } else {
        std::printf("  vipsthumbnail not installed (Debian package libvips-tools): skipped\n");
    }

    std::optional<double> magick;
    if (const auto program = find_program("convert")) {
        magick = seconds_of([&] {
            for (std::size_t i = 0; i < photos->size(); ++i) {
                const auto out = work / "convert" / (std::to_string(i) + ".jpg");
                if (!run_program({program->string(), (*photos)[i].string(), "-thumbnail", "256x256", "-quality", "85",
                                  out.string()},
                                 quiet)) {
                    return false;
                }
            }
            return true;
        });
        print_row("convert -thumbnail (ImageMagick)", kNameWidth, magick, per_photo);
    } else {
        std::printf("  convert not installed (Debian package imagemagick): skipped\n");
    }

    print_ratio("vipsthumbnail", vips, "get_media_thumbnail", made);
    print_ratio("convert -thumbnail", magick, "get_media_thumbnail", made);
    fs::remove_all(work, ignored);
    return 0;
}
