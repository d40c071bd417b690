// The web optimiser on camera-sized photos (6000 × 4000 JPEG, 24 megapixels) reduced to the largest
// web preset (2400 px, quality 88), against the two ways a studio makes the same sizes by hand, each
// one process for every photo: vipsthumbnail (which shrinks while decoding) and ImageMagick's
// -resize (mogrify, convert's form for a folder). Then the gallery check and the gallery report over
// the same folder, which decode every photo whole. Same photos, same run, order reversed every other
// round; the photos' pages stay in memory, so the figures are bound by decoding, resampling and
// encoding, not by the disk. Ours and vipsthumbnail both have the codec decode at half size (6000 px
// read as 3000, the largest reduction that keeps 2400): ours is bound by those decodes, serialised
// process-wide on one core, while the Lanczos-3 reduction from 3000 to 2400, the encode and the
// verified write of up to three photos run beside them; vipsthumbnail by its decode and its own
// resampling, one photo after another. mogrify by its full decode and its resampling. The gallery
// check and report by their full-size decodes. A peer that is not installed is skipped with a note.
// The optimiser's resampling alone (Lanczos-3, 3000 × 2000 to 2400 × 1600, as after the half-size
// decode) is timed in the process as well, as it is a small share of a photo's time.
// Prints figures; never fails.
//
//   ZV_BENCH_WEB_PHOTOS  number of photos (default 50)
//   ZV_BENCH_DIR         folder of the photos (default the system's temporary folder)
//   ZV_BENCH_ROUNDS      runs of each, the best is kept (default 2)

#include "imaging/gallery_check.hpp"
#include "imaging/gallery_report.hpp"
#include "imaging/image.hpp"
#include "imaging/web_optimize.hpp"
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

// Distinct pictures; the other photos are links to them, so that a large count costs no disk.
constexpr std::size_t kDistinctPictures = 6;
constexpr int kNameWidth = 44;
constexpr const char* kPreset = "web_home";
constexpr const char* kSide = "2400";
constexpr const char* kQuality = "88";

// ImageMagick's fractal plasma with grain: the size and detail of a real photo's JPEG.
std::optional<std::vector<fs::path>> make_photos(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> photos;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / ("DSC_" + std::to_string(20000 + i) + ".jpg");
        if (i == 0) {
            if (!run_program({"convert", "-seed", "7", "-size", "6000x4000", "plasma:wheat-steelblue", "-attenuate",
                              "0.4", "+noise", "Gaussian", "-quality", "92", path.string()})) {
                return std::nullopt;
            }
        } else if (i < kDistinctPictures) {
            // Turned and tinted copies of the first: other bytes to decode, made in a moment.
            if (!run_program({"convert", photos[0].string(), "-roll", "+" + std::to_string(997 * i) + "+0", "-modulate",
                              std::to_string(90 + 4 * i), "-quality", "92", path.string()})) {
                return std::nullopt;
            }
        } else if (!link_or_copy(photos[i % kDistinctPictures], path)) {
            return std::nullopt;
        }
        photos.push_back(path);
    }
    return photos;
}

void no_progress(const zv::records::ProgressPayload&) {}

// A half-size decode's picture of random samples: every output sample rounded is a different sum.
zv::imaging::RgbImage half_size_picture() {
    zv::imaging::RgbImage picture{3000, 2000, std::vector<std::uint8_t>(std::size_t{3000} * 2000 * 3)};
    std::mt19937 random(88);
    std::uniform_int_distribution<int> sample(0, 255);
    for (std::uint8_t& value : picture.rgb) {
        value = static_cast<std::uint8_t>(sample(random));
    }
    return picture;
}

std::optional<double> resampling_seconds(int rounds) {
    const zv::imaging::RgbImage picture = half_size_picture();
    std::size_t kept = 0;
    return best_seconds(
        rounds, [] {},
        [&] {
            kept += zv::imaging::resize_lanczos3(picture, {2400, 1600}).rgb.size();
            return kept > 0;
        });
}

}  // namespace

int main() {
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_WEB_PHOTOS", 50));
    const int rounds = env_rounds(2);
    const fs::path work = bench_folder() / ("zv-bench-web-" + std::to_string(getpid()));
    const fs::path source = work / "photos";
    std::error_code ignored;
    fs::create_directories(source, ignored);
    std::printf(
        "Web optimisation (%s px, JPEG quality %s) of %zu photos of 6000 × 4000 in %s, best of %d, order "
        "alternated\n",
        kSide, kQuality, count, work.c_str(), rounds);

    const auto photos = make_photos(source, count);
    if (!photos) {
        std::printf("cannot make the test photos (ImageMagick's convert); nothing measured\n");
        fs::remove_all(work, ignored);
        return 0;
    }
    const auto optimized = [&] {
        const auto summary =
            zv::imaging::optimize_gallery_images(source, work / "ours", kPreset, "mariage", no_progress);
        return summary && summary->failed == 0 && summary->done == count;
    };
    const std::string box = std::string(kSide) + "x" + kSide;
    const auto vips_command = with_paths(
        {"vipsthumbnail", "--size", box, "-o", (work / "vips" / "%s.jpg").string() + "[Q=" + kQuality + "]"}, *photos);
    const auto magick_command =
        with_paths({"mogrify", "-path", (work / "magick").string(), "-resize", box, "-quality", kQuality}, *photos);
    const ProgramOutput quiet{.hide_errors = true};
    std::vector<Contender> contenders{{"optimize_gallery", optimized}};
    const bool has_vips = find_program("vipsthumbnail").has_value();
    const bool has_magick = find_program("mogrify").has_value();
    if (has_vips) {
        contenders.push_back({"vipsthumbnail", [&] { return run_program(vips_command, quiet); }});
    }
    if (has_magick) {
        contenders.push_back({"mogrify -resize", [&] { return run_program(magick_command, quiet); }});
    }
    const auto clear_outputs = [&] {
        for (const char* output : {"ours", "vips", "magick"}) {
            fs::remove_all(work / output, ignored);
        }
        fs::create_directories(work / "vips", ignored);
        fs::create_directories(work / "magick", ignored);
        flush_dirty_pages();
    };
    const auto best = alternated_best_seconds(rounds, contenders, clear_outputs);
    clear_outputs();
    const auto checked = best_seconds(
        rounds, [] {},
        [&] {
            const auto summary = zv::imaging::verify_gallery_folder(source.string());
            return summary.has_value() && summary->total_files == count;
        });
    const auto reported = best_seconds(
        rounds, [] {},
        [&] {
            const auto summary = zv::imaging::gallery_quality_summary(source, no_progress);
            return summary.has_value() && summary->total_analyzed == count;
        });

    const Rates per_photo = [count](double seconds) {
        return formatted("%7.2f photos/s", static_cast<double>(count) / seconds);
    };
    print_row("optimize_gallery (web_home)", kNameWidth, best[0], per_photo);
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
        print_row("mogrify -resize (one process)", kNameWidth, magick, per_photo);
        print_command(magick_command);
    } else {
        std::printf("  mogrify not installed (Debian package imagemagick): skipped\n");
    }
    print_row("resize_lanczos3 3000 → 2400 (one photo)", kNameWidth, resampling_seconds(std::max(rounds, 5)),
              [](double) { return std::string(); });
    print_row("verify_gallery (every photo decoded)", kNameWidth, checked, per_photo);
    print_row("gallery_report (every photo measured)", kNameWidth, reported, per_photo);
    print_ratio("vipsthumbnail", vips, "optimize_gallery", best[0],
                "both shrink while decoding (6000 px read as 3000); ours decodes one photo at a time, resampling, "
                "encoding and writing up to three photos beside the decodes");
    print_ratio("mogrify", magick, "optimize_gallery", best[0], "both decode whole and resample");
    fs::remove_all(work, ignored);
    return 0;
}
