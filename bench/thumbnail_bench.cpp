// Thumbnails of camera-sized photos (6000 × 4000 JPEG): get_media_thumbnail with an empty cache and
// then with a full one, against the two ways a user makes thumbnails of a folder by hand, each one
// process for every photo and each decoding a JPEG at a reduced size as we do: vipsthumbnail (which
// shrinks on load by itself) and ImageMagick's mogrify told the JPEG size hint (-define jpeg:size),
// without which it would decode every photo whole. Same photos, same run, order reversed every other
// round; the photos' pages stay in memory (bound by decoding, not by the disk). A peer that is not
// installed is skipped with a note. Prints figures; never fails.
//
//   ZV_BENCH_THUMBNAILS  number of photos (default 100)
//   ZV_BENCH_DIR         folder of the photos (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each, the best is kept (default 3)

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
constexpr int kNameWidth = 40;
// What the cache makes: the longer side, and the JPEG quality.
constexpr const char* kSide = "256";
constexpr const char* kQuality = "85";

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
        } else if (!link_or_copy(photos[i % kDistinctPictures], path)) {
            return std::nullopt;
        }
        photos.push_back(path);
    }
    return photos;
}

}  // namespace

int main() {
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_THUMBNAILS", 100));
    const int rounds = env_rounds(3);
    const fs::path work = bench_folder() / ("zv-bench-thumbnails-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(work / "photos", ignored);
    std::printf("Thumbnails (%s px, JPEG quality %s) of %zu photos of %u × %u in %s, best of %d, order alternated\n",
                kSide, kQuality, count, kWidth, kHeight, work.c_str(), rounds);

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
    const std::string size = std::string(kSide) + "x" + kSide;
    // vipsthumbnail names each output after its photo, in the folder of the -o pattern.
    const auto vips_command = with_paths(
        {"vipsthumbnail", "--size", size, "-o", (work / "vips" / "%s.jpg").string() + "[Q=" + kQuality + "]"}, *photos);
    // Twice the final size, as ImageMagick advises, so that its own reduction still has pixels to average.
    const std::string hint = std::to_string(2 * std::stoi(kSide)) + "x" + std::to_string(2 * std::stoi(kSide));
    const auto magick_command = with_paths({"mogrify", "-path", (work / "magick").string(), "-define",
                                            "jpeg:size=" + hint, "-thumbnail", size, "-quality", kQuality},
                                           *photos);
    const ProgramOutput quiet{.hide_errors = true};
    std::vector<Contender> contenders{{"get_media_thumbnail, empty cache", [&] { return all_made(work / "data"); }}};
    const bool has_vips = find_program("vipsthumbnail").has_value();
    const bool has_magick = find_program("mogrify").has_value();
    if (has_vips) {
        contenders.push_back({"vipsthumbnail", [&] { return run_program(vips_command, quiet); }});
    }
    if (has_magick) {
        contenders.push_back({"mogrify", [&] { return run_program(magick_command, quiet); }});
    }
    const auto best = alternated_best_seconds(rounds, contenders, [&] {
        for (const char* output : {"data", "vips", "magick"}) {
            fs::remove_all(work / output, ignored);
        }
        fs::create_directories(work / "vips", ignored);
        fs::create_directories(work / "magick", ignored);
    });
    const auto served = seconds_of([&] { return all_made(work / "data"); });

    const Rates per_photo = [count](double seconds) {
        return formatted("%7.1f photos/s", static_cast<double>(count) / seconds);
    };
    print_row("get_media_thumbnail, empty cache", kNameWidth, best[0], per_photo);
    print_row("get_media_thumbnail, from the cache", kNameWidth, served, per_photo);
    std::size_t next = 1;
    std::optional<double> vips;
    std::optional<double> magick;
    if (has_vips) {
        vips = best[next++];
        print_row("vipsthumbnail (one process)", kNameWidth, vips, per_photo);
        print_command(vips_command);
    } else {
        std::printf("  vipsthumbnail not installed (Debian package libvips-tools): skipped\n");
    }
    if (has_magick) {
        magick = best[next++];
        print_row("mogrify -define jpeg:size (one process)", kNameWidth, magick, per_photo);
        print_command(magick_command);
    } else {
        std::printf("  mogrify not installed (Debian package imagemagick): skipped\n");
    }
    print_ratio("vipsthumbnail", vips, "get_media_thumbnail", best[0], "both reduce while decoding");
    print_ratio("mogrify", magick, "get_media_thumbnail", best[0], "both reduce while decoding");
    fs::remove_all(work, ignored);
    return 0;
}
