// The coverage of a wedding day of 5,000 photos: the listing, the capture times read from the first
// 256 KiB of each photo and the day's analysis, against exiftool printing the same capture times
// of the folder in one process (-T -DateTimeOriginal -r). The photos are JPEG files of 2 MiB whose
// EXIF block holds DateTimeOriginal (links to 50 distinct ones, spread over the day), their pages in
// memory. The reading on one worker per core and on one worker (as before the reading used every
// core). Same run, order reversed every other round. Prints figures; never fails.
//
//   ZV_BENCH_PHOTOS  number of photos (default 5000)
//   ZV_BENCH_DIR     folder of the photos (default the system's temporary folder)
//   ZV_BENCH_ROUNDS  runs of each, the best is kept (default 3)

#include "../tests/imaging/capture_fixtures.hpp"
#include "imaging/coverage.hpp"
#include "runtime/at_once.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

constexpr std::size_t kDistinctPhotos = 50;
constexpr std::uintmax_t kPhotoBytes = 2 * 1024 * 1024;
constexpr int kNameWidth = 44;

std::string capture_text(std::size_t index) {
    const std::size_t minutes = 9 * 60 + index * 17;  // from 09:00, every 17 minutes
    return formatted("2025:06:14 %02zu:%02zu:%02zu", minutes / 60 % 24, minutes % 60, index % 60);
}

std::optional<std::vector<fs::path>> make_photos(const fs::path& folder, std::size_t count) {
    std::vector<fs::path> photos;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / ("DSC_" + std::to_string(10000 + i) + ".jpg");
        std::error_code error;
        if (i < kDistinctPhotos) {
            if (!write_file(path, zv::imaging::capture_test::jpeg_captured_at(capture_text(i)))) {
                return std::nullopt;
            }
            fs::resize_file(path, kPhotoBytes, error);
        } else if (!link_or_copy(photos[i % kDistinctPhotos], path)) {
            return std::nullopt;
        }
        if (error) {
            return std::nullopt;
        }
        photos.push_back(path);
    }
    return photos;
}

bool analyse(const fs::path& folder, std::size_t expected, std::size_t workers) {
    const auto photos = zv::imaging::list_folder_photos(folder);
    if (!photos) {
        return false;
    }
    const auto records = zv::imaging::read_capture_dates(*photos, workers);
    return records && zv::imaging::analyze_day_coverage(*records).dated == expected;
}

}  // namespace

int main() {
    const std::size_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_PHOTOS", 5000));
    const int rounds = env_rounds(3);
    const fs::path work = bench_folder() / ("zv-bench-coverage-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(work / "day", ignored);
    std::printf("Coverage of %zu photos of 2 MiB with their capture times in %s, best of %d, order alternated\n", count,
                work.c_str(), rounds);
    if (!make_photos(work / "day", count)) {
        std::printf("cannot write the photos; nothing measured\n");
        fs::remove_all(work, ignored);
        return 0;
    }
    const std::vector<std::string> exiftool_command = {
        "exiftool", "-q", "-fast2", "-T", "-DateTimeOriginal", "-r", (work / "day").string()};
    const bool has_exiftool = find_program("exiftool").has_value();
    const ProgramOutput quiet{.hide_errors = true};
    const std::size_t cores = zv::runtime::core_count();
    std::vector<Contender> contenders{
        {"analyze_coverage's work, every core", [&] { return analyse(work / "day", count, cores); }},
        {"analyze_coverage's work, 1 worker", [&] { return analyse(work / "day", count, 1); }}};
    if (has_exiftool) {
        contenders.push_back({"exiftool -T -DateTimeOriginal", [&] { return run_program(exiftool_command, quiet); }});
    }
    const auto best = alternated_best_seconds(rounds, contenders, [] {});
    const Rates per_photo = [count](double seconds) {
        return formatted("%8.1f photos/s", static_cast<double>(count) / seconds);
    };
    std::printf("  %zu cores\n", cores);
    print_row("analyze_coverage's work, one worker per core", kNameWidth, best[0], per_photo);
    print_row("analyze_coverage's work, 1 worker (before)", kNameWidth, best[1], per_photo);
    std::optional<double> peer;
    if (has_exiftool) {
        peer = best[2];
        print_row("exiftool -T -DateTimeOriginal (one process)", kNameWidth, peer, per_photo);
        print_command(exiftool_command);
    } else {
        std::printf("  exiftool not installed (Debian package libimage-exiftool-perl): skipped\n");
    }
    print_ratio("1 worker", best[1], "every core", best[0]);
    print_ratio("exiftool", peer, "analyze_coverage's work", best[0],
                "both read each photo's head; ours also walks the tree strictly and opens each photo "
                "through the path guard");
    fs::remove_all(work, ignored);
    return 0;
}
