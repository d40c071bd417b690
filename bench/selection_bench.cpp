// The selection tools on camera-sized pictures: before/after composites of 24-megapixel pairs, the
// preview (composed, encoded at quality 82 and written as a data address) and the export (composed
// at quality 88 and written under a free name with the verified write), against ImageMagick
// composing the same layout (each side filled and cut around its centre with the Lanczos filter,
// side by side, a white seam, one process per pair); then the brand analysis of a folder of
// pictures against ImageMagick's identify computing the mean and deviation of each. Both sides
// decode every picture whole. The order of the runs is reversed every other round. Prints figures;
// never fails.
//
//   ZV_BENCH_PAIRS         number of before/after pairs (default 4)
//   ZV_BENCH_BRAND_COUNT   pictures of the brand analysis (default 200)
//   ZV_BENCH_BRAND_SIDE    long side of those pictures, 3:2 (default 2400)
//   ZV_BENCH_DIR           folder of the pictures (default the system's temporary folder)
//   ZV_BENCH_ROUNDS        runs of each, the best is kept (default 3)

#include "commands/before_after.hpp"
#include "commands/brand.hpp"
#include "imaging/before_after.hpp"
#include "imaging/jpeg_encode.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

// Width of the name column passed to print_row, so the figures of each row line up.
constexpr int kNameWidth = 46;
// The before side is 6000 × 4000, 24 megapixels; generate_pairs swaps the two sides for the after
// picture.
constexpr std::uint32_t kPairWidth = 6000;
constexpr std::uint32_t kPairHeight = 4000;

// Soft bands of colour with grain: no two pictures decode alike.
zv::imaging::RgbImage textured(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    // Three bytes per pixel, rows packed; width becomes size_t before the product, so 6000 × 4000
    // × 3 is not computed in 32 bits.
    zv::imaging::RgbImage picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    // The start state depends on the seed, so each seed gives its own grain; the state advances
    // once per pixel in row order.
    std::uint32_t state = 2463534242U ^ (seed * 2654435761U);
    for (std::uint32_t y = 0; y < height; ++y) {
        // offset(0, y) gives the start of row y; the inner loop steps three bytes per pixel.
        std::uint8_t* row = picture.rgb.data() + picture.offset(0, y);
        for (std::uint32_t x = 0; x < width; ++x, row += 3) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Grain lies in -20..20.
            const auto grain = static_cast<int>(state % 41) - 20;
            // Bands 41 columns wide and 59 rows tall cycle through six levels from 50 to 200; the
            // seed shifts the cycle. Example: x 100, y 0, seed 1 give (2 + 0 + 7) % 6 = 3, base
            // 140.
            const int base = 50 + static_cast<int>((x / 41 + y / 59 + seed * 7) % 6) * 30;
            // Red gets 0, 15 or 30 more by seed % 3, blue 20 less; the clamp keeps each channel in
            // 0..255.
            row[0] = static_cast<std::uint8_t>(std::clamp(base + grain + static_cast<int>(seed % 3) * 15, 0, 255));
            row[1] = static_cast<std::uint8_t>(std::clamp(base + grain, 0, 255));
            row[2] = static_cast<std::uint8_t>(std::clamp(base + grain - 20, 0, 255));
        }
    }
    return picture;
}

bool write_picture(const fs::path& file, std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    // Encoded at quality 90; a failed encode or write returns false.
    const auto jpeg = zv::imaging::encode_jpeg(textured(width, height, seed), 90);
    return jpeg && write_file(file, *jpeg);
}

std::string numbered(const char* stem, std::uint64_t n) {
    char name[32];
    // Example: stem "IMG" and n 12 give "IMG_0012.jpg"; past 9999 the number just grows wider,
    // well within 32 bytes.
    std::snprintf(name, sizeof name, "%s_%04llu.jpg", stem, static_cast<unsigned long long>(n));
    return name;
}

struct PairFolders {
    fs::path before;
    fs::path after;
    // The file names shared by both folders, in the order written; each name exists in both.
    std::vector<std::string> names;
};

std::optional<PairFolders> generate_pairs(const fs::path& folder, std::uint64_t count) {
    PairFolders pairs{folder / "avant", folder / "apres", {}};
    // Folder errors are ignored here; a missing folder shows up as the first failed write.
    std::error_code ignored;
    fs::create_directories(pairs.before, ignored);
    fs::create_directories(pairs.after, ignored);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string name = numbered("IMG", i + 1);
        // Before uses seed i, after i + 1000, so the two halves never share a grain.
        const auto seed = static_cast<std::uint32_t>(i);
        // The retouched side is portrait: each half is cut differently.
        if (!write_picture(pairs.before / name, kPairWidth, kPairHeight, seed) ||
            !write_picture(pairs.after / name, kPairHeight, kPairWidth, seed + 1000)) {
            // Stops at the first failure; files already written stay until main removes the whole
            // folder.
            return std::nullopt;
        }
        pairs.names.push_back(name);
    }
    return pairs;
}

bool preview_every_pair(const PairFolders& pairs) {
    for (const std::string& name : pairs.names) {
        const auto composite = zv::imaging::compose_before_after(pairs.before / name, pairs.after / name,
                                                                 zv::imaging::CompositeLayout::square, false,
                                                                 zv::imaging::kPreviewJpegQuality);
        // A failed composition or an empty data address fails the run, and alternated_best_seconds
        // then skips this contender in later rounds.
        if (!composite || zv::imaging::jpeg_data_url(*composite).empty()) {
            return false;
        }
    }
    return true;
}

bool export_every_pair(const PairFolders& pairs, const fs::path& destination) {
    // The progress callback does nothing, so only the export itself is timed.
    const auto summary = zv::commands::export_before_after_pairs(pairs.before, pairs.after, destination,
                                                                 zv::imaging::CompositeLayout::square, false,
                                                                 [](const zv::records::ProgressPayload&) {});
    if (!summary) {
        // The reason is printed because the row below only says failed.
        std::printf("  export failed: %s\n", summary.error().c_str());
    }
    // Counts only when the export succeeded and no pair failed; the && keeps failed from being
    // read on an error.
    return summary && summary->failed == 0;
}

// The square layout side by side: each picture covering 800 × 1600 around its centre, a white seam
// over columns 799 to 801.
std::vector<std::string> magick_composite(const fs::path& before, const fs::path& after, const fs::path& out) {
    // "800x1600^" fills the box keeping the aspect and -extent cuts it around the centre, for each
    // side; +append joins them into 1600 × 1600, and the rectangle paints columns 799 to 801 white
    // across the joint. Quality 88 matches the export.
    return {"convert",  "(",       before.string(), "-filter",   "Lanczos",  "-resize", "800x1600^",
            "-gravity", "center",  "-extent",       "800x1600",  ")",        "(",       after.string(),
            "-filter",  "Lanczos", "-resize",       "800x1600^", "-gravity", "center",  "-extent",
            "800x1600", ")",       "+append",       "-fill",     "white",    "-draw",   "rectangle 799,0 801,1599",
            "-quality", "88",      out.string()};
}

bool magick_every_pair(const PairFolders& pairs, const fs::path& destination) {
    for (const std::string& name : pairs.names) {
        const auto command = magick_composite(pairs.before / name, pairs.after / name, destination / name);
        // Standard error is hidden; the first failing pair fails the whole run.
        if (!run_program(command, {.hide_errors = true})) {
            return false;
        }
    }
    return true;
}

void bench_composites(const fs::path& folder, int rounds) {
    // At least one pair even for ZV_BENCH_PAIRS=0, which also keeps names.front() valid below.
    const std::uint64_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_PAIRS", 4));
    std::printf("Before/after: %llu pairs of %u × %u JPEG pictures (24 megapixels), square layout\n",
                static_cast<unsigned long long>(count), kPairWidth, kPairHeight);
    const auto pairs = generate_pairs(folder, count);
    if (!pairs) {
        std::printf("  cannot write the test pictures; nothing measured\n");
        return;
    }
    const fs::path ours = folder / "export";
    const fs::path theirs = folder / "magick";
    const bool has_magick = find_program("convert").has_value();
    // The order fixes the indices of best: 0 preview, 1 export, 2 ImageMagick when present.
    std::vector<Contender> contenders{{"preview_before_after", [&] { return preview_every_pair(*pairs); }},
                                      {"export_before_after", [&] { return export_every_pair(*pairs, ours); }}};
    if (has_magick) {
        contenders.push_back({"ImageMagick", [&] { return magick_every_pair(*pairs, theirs); }});
    }
    // Before each timed run: the outputs of the last run are removed so every run writes fresh
    // files, only theirs is recreated because convert writes into it, and sync keeps pages of one
    // run from being written during the next.
    const auto best = alternated_best_seconds(rounds, contenders, [&] {
        std::error_code ignored;
        fs::remove_all(ours, ignored);
        fs::remove_all(theirs, ignored);
        fs::create_directories(theirs, ignored);
        flush_dirty_pages();
    });
    const Rates per_pair = [count](double seconds) {
        // Example: 2.4 s for 4 pairs gives 600.0 ms/pair.
        return formatted("%8.1f ms/pair", seconds * 1000.0 / static_cast<double>(count));
    };
    print_row("preview (compose, q82, data address)", kNameWidth, best[0], per_pair);
    print_row("export (compose, q88, verified write)", kNameWidth, best[1], per_pair);
    if (has_magick) {
        print_row("ImageMagick convert, one process per pair", kNameWidth, best[2], per_pair);
        // Shows the command of the first pair only; the others differ only by file name.
        print_command(magick_composite(pairs->before / pairs->names.front(), pairs->after / pairs->names.front(),
                                       theirs / pairs->names.front()));
        print_ratio("ImageMagick", best[2], "preview_before_after", best[0], "both decode both pictures whole");
        print_ratio("ImageMagick", best[2], "export_before_after", best[1],
                    "ours also reads every composite back before naming it");
    } else {
        std::printf("  convert not installed (Debian package imagemagick): skipped\n");
    }
}

void bench_brand(const fs::path& folder, int rounds) {
    const std::uint64_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_BRAND_COUNT", 200));
    const auto side =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(env_number("ZV_BENCH_BRAND_SIDE", 2400), 3, 6000));
    // 3:2 with integer division: 2400 gives 1600, 3 gives 2.
    const std::uint32_t other = side * 2 / 3;
    std::printf("Brand analysis: %llu JPEG pictures of %u × %u\n", static_cast<unsigned long long>(count), side, other);
    const fs::path pictures = folder / "marque";
    std::error_code ignored;
    fs::create_directories(pictures, ignored);
    // Every file joins this one command, so identify runs as a single process over the whole
    // folder, printing one mean and deviation line per picture.
    std::vector<std::string> identify{"identify", "-format", "%[mean] %[standard-deviation]\n"};
    for (std::uint64_t i = 0; i < count; ++i) {
        const fs::path file = pictures / numbered("IMG", i + 1);
        if (!write_picture(file, side, other, static_cast<std::uint32_t>(i))) {
            std::printf("  cannot write the test pictures; nothing measured\n");
            return;
        }
        identify.push_back(file.string());
    }
    const zv::records::BrandProfile profile{60, 22, 42, 48};
    const bool has_identify = find_program("identify").has_value();
    std::vector<Contender> contenders{{"analyze_brand loop", [&] {
                                           return zv::commands::measure_folder_brand(
                                                      pictures, profile, [](const zv::records::ProgressPayload&) {})
                                               .has_value();
                                       }}};
    if (has_identify) {
        // Standard error is hidden, as with convert.
        contenders.push_back({"identify", [&] { return run_program(identify, {.hide_errors = true}); }});
    }
    // Nothing is reset between runs: neither side writes, and the pictures are not evicted.
    const auto best = alternated_best_seconds(rounds, contenders, [] {});
    const Rates per_picture = [count](double seconds) {
        return formatted("%8.1f ms/picture", seconds * 1000.0 / static_cast<double>(count));
    };
    print_row("analyze_brand loop (read, decode, traits)", kNameWidth, best[0], per_picture);
    if (has_identify) {
        print_row("identify mean/deviation (one process)", kNameWidth, best[1], per_picture);
        print_command(identify);
        print_ratio("identify", best[1], "analyze_brand loop", best[0], "both decode every pixel");
    }
}

}  // namespace

int main() {
    const int rounds = env_rounds(3);
    // The process id in the name keeps concurrent runs apart.
    const fs::path folder = bench_folder() / ("zv-bench-selection-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::printf("Selection tools in %s, best of %d, order alternated\n", folder.c_str(), rounds);
    bench_composites(folder, rounds);
    bench_brand(folder, rounds);
    // Removes everything generated; main returns 0 whatever was measured or failed.
    fs::remove_all(folder, ignored);
    return 0;
}
