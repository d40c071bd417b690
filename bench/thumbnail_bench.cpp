// Thumbnails of camera-sized photos (6000 × 4000 JPEG): get_media_thumbnail with an empty cache,
// the photos asked at once from one thread per core as a media page asks for its pictures, then
// with a full cache; against vipsthumbnail (which shrinks on load) run as one process per core over
// the same photos (xargs -P), as one process for all, and ImageMagick's mogrify told the JPEG size
// hint (-define jpeg:size). Same photos, same run, order reversed every other round; the photos'
// pages stay in memory (bound by decoding, not by the disk). Then a media page of 120 photos filled
// from an empty cache, against its aim of 1.5 s; our peak memory in a process of its own (this
// program run again with --thumbnails) against the decode cap + 64 MiB; and where the time of one
// thumbnail goes, stage by stage, on one thread. A peer that is not installed is skipped with a
// note. Prints figures; never fails.
//
//   ZV_BENCH_THUMBNAILS  number of photos (default 50)
//   ZV_BENCH_PAGE        photos of the media page (default 120)
//   ZV_BENCH_DIR         folder of the photos (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each, the best is kept (default 3)

#include "core/checksum.hpp"
#include "core/safe_write.hpp"
#include "imaging/decode.hpp"
#include "imaging/image.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/thumbnail_cache.hpp"
#include "runtime/at_once.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>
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

// Every photo's thumbnail asked at once, one request per core at a time, as the media page's
// requests run; whether each gave one.
bool thumbnails_at_once(const std::vector<fs::path>& photos, const fs::path& data_folder) {
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> all_made = true;
    zv::runtime::for_each_at_once(std::max(1U, std::thread::hardware_concurrency()), [&](std::size_t) {
        for (std::size_t i = next++; i < photos.size(); i = next++) {
            const auto answer = zv::imaging::get_media_thumbnail(data_folder, photos[i].string(), "photo", 512);
            if (!answer || !answer->has_value()) {
                all_made = false;
            }
        }
    });
    return all_made;
}

// The thumbnails of a folder's photos alone, for the peak memory: `--thumbnails PHOTOS DATA`.
int thumbnails_alone(const fs::path& folder, const fs::path& data_folder) {
    std::vector<fs::path> photos;
    for (const auto& file : files_under(folder)) {
        photos.emplace_back(file);
    }
    const bool made = thumbnails_at_once(photos, data_folder);
    const auto peak = own_peak_memory();
    if (!made || !peak) {
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(*peak));
    return 0;
}

// The stages of one thumbnail on one thread, as the cache runs them: the file read, its SHA-256
// for the cache's name, the decode reduced on load (entropy decoding, the codec's scaled inverse
// DCT, colour, the last reduction), the encode, the verified write (flush, read back, named) and
// the data URL of the answer.
void print_stages(const fs::path& photo, const fs::path& folder, int rounds) {
    using zv::imaging::MediaBytes;
    std::optional<MediaBytes> bytes;
    std::optional<zv::imaging::RgbImage> picture;
    std::optional<std::vector<std::uint8_t>> jpeg;
    const auto read = best_seconds(
        rounds, [] {},
        [&] {
            auto content = zv::imaging::read_media_bytes(photo);
            bytes = content ? std::optional(std::move(*content)) : std::nullopt;
            return bytes.has_value();
        });
    if (!bytes) {
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const auto hash = best_seconds(
        rounds, [] {}, [&] { return zv::core::sha256_bytes(text)[0] != 0 || true; });
    const auto decode = best_seconds(
        rounds, [] {},
        [&] {
            auto decoded = zv::imaging::decode_qualified_image_to_fit(*bytes, zv::imaging::kThumbnailSide);
            picture = decoded ? std::optional(std::move(*decoded)) : std::nullopt;
            return picture.has_value();
        });
    if (!picture) {
        return;
    }
    const auto encode = best_seconds(
        rounds, [] {},
        [&] {
            auto encoded = zv::imaging::encode_jpeg(*picture, zv::imaging::kThumbnailQuality);
            jpeg = encoded ? std::optional(std::move(*encoded)) : std::nullopt;
            return jpeg.has_value();
        });
    if (!jpeg) {
        return;
    }
    const fs::path target = folder / "stage.jpg";
    const auto root = zv::core::OutputRoot::pin(folder, true);
    if (!root) {
        return;
    }
    std::error_code ignored;
    const auto write = best_seconds(
        rounds, [&] { fs::remove(target, ignored); },
        [&] {
            const std::string_view written(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
            return zv::core::write_file_verified(*root, target, written).has_value();
        });
    const auto url = best_seconds(
        rounds, [] {}, [&] { return !zv::imaging::jpeg_data_url(*jpeg).empty(); });
    const Rates none = [](double seconds) { return formatted("%8.2f ms", seconds * 1000); };
    std::printf("Where one thumbnail's time goes (one thread, %zu bytes of JPEG, best of %d):\n", bytes->size(),
                rounds);
    print_row("  read the file", kNameWidth, read, none);
    print_row("  SHA-256 of the file (cache name)", kNameWidth, hash, none);
    print_row("  decode reduced on load", kNameWidth, decode, none);
    print_row("  encode (JPEG)", kNameWidth, encode, none);
    print_row("  verified write", kNameWidth, write, none);
    print_row("  data URL of the answer", kNameWidth, url, none);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--thumbnails") {
        return thumbnails_alone(argv[2], argv[3]);
    }
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_THUMBNAILS", 50));
    const std::size_t page = std::max<std::uint64_t>(1, env_number("ZV_BENCH_PAGE", 120));
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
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
    const auto all_made = [&](const fs::path& data_folder) { return thumbnails_at_once(*photos, data_folder); };
    const std::string size = std::string(kSide) + "x" + kSide;
    // vipsthumbnail names each output after its photo, in the folder of the -o pattern.
    const auto vips_command = with_paths(
        {"vipsthumbnail", "--size", size, "-o", (work / "vips" / "%s.jpg").string() + "[Q=" + kQuality + "]"}, *photos);
    // Twice the final size, as ImageMagick advises, so that its own reduction still has pixels to average.
    const std::string hint = std::to_string(2 * std::stoi(kSide)) + "x" + std::to_string(2 * std::stoi(kSide));
    const auto magick_command = with_paths({"mogrify", "-path", (work / "magick").string(), "-define",
                                            "jpeg:size=" + hint, "-thumbnail", size, "-quality", kQuality},
                                           *photos);
    // The same command, one process per photo and per core at a time.
    const std::vector<std::string> vips_per_core = {
        "sh", "-c",
        "ls " + (work / "photos").string() + "/*.jpg | xargs -P " + std::to_string(cores) +
            " -n 1 vipsthumbnail --size " + size + " -o '" + (work / "vips").string() + "/%s.jpg[Q=" + kQuality + "]'"};
    const ProgramOutput quiet{.hide_errors = true};
    std::vector<Contender> contenders{{"get_media_thumbnail, empty cache", [&] { return all_made(work / "data"); }}};
    const bool has_vips = find_program("vipsthumbnail").has_value();
    const bool has_magick = find_program("mogrify").has_value();
    if (has_vips) {
        contenders.push_back({"vipsthumbnail per core", [&] { return run_program(vips_per_core, quiet); }});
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
    print_row("get_media_thumbnail, empty cache, every core", kNameWidth, best[0], per_photo);
    print_row("get_media_thumbnail, from the cache", kNameWidth, served, per_photo);
    std::size_t next = 1;
    std::optional<double> vips;
    std::optional<double> vips_cores;
    std::optional<double> magick;
    if (has_vips) {
        vips_cores = best[next++];
        print_row("vipsthumbnail, one process per core", kNameWidth, vips_cores, per_photo);
        print_command(vips_per_core);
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
    print_ratio("vipsthumbnail per core", vips_cores, "get_media_thumbnail", best[0],
                "both reduce while decoding, on every core");
    print_ratio("vipsthumbnail", vips, "get_media_thumbnail", best[0], "both reduce while decoding");
    print_ratio("mogrify", magick, "get_media_thumbnail", best[0], "both reduce while decoding");

    // A media page: its photos' thumbnails from an empty cache, the page's requests at once.
    // The page's photos are further links to the same pictures, each a file of its own to the cache.
    std::optional<std::vector<fs::path>> page_photos = std::vector<fs::path>();
    for (std::size_t i = 0; i < page && page_photos; ++i) {
        const fs::path path = work / "page" / ("DSC_" + std::to_string(20000 + i) + ".jpg");
        fs::create_directories(path.parent_path(), ignored);
        if (link_or_copy((*photos)[i % photos->size()], path)) {
            page_photos->push_back(path);
        } else {
            page_photos.reset();
        }
    }
    const auto page_seconds = page_photos ? best_seconds(
                                                rounds, [&] { fs::remove_all(work / "data", ignored); },
                                                [&] { return thumbnails_at_once(*page_photos, work / "data"); })
                                          : std::nullopt;
    print_row(formatted("media page of %zu photos, empty cache", page).c_str(), kNameWidth, page_seconds, per_photo);
    if (page_seconds) {
        std::printf("  aim: filled within 1.5 s: %s\n", *page_seconds <= 1.5 ? "met" : "NOT MET");
    }
    fs::remove_all(work / "data", ignored);
    print_peak_memory("get_media_thumbnail on every core",
                      peak_memory_reported_by({fs::read_symlink("/proc/self/exe", ignored).string(), "--thumbnails",
                                               (work / "photos").string(), (work / "data").string()},
                                              work / "peak.txt"),
                      zv::imaging::kMaxDecodedBytes);
    print_stages(photos->front(), work, rounds);
    fs::remove_all(work, ignored);
    return 0;
}
