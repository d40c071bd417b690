// Scoring a folder of camera-sized JPEGs. First the peak resident memory of the portfolio ranking
// and of the hero-shot search on one worker per core, against the decode budget's cap plus 64 MiB.
// Then their times as their long commands run them (read, qualified decode, measure), on one worker
// (one picture after the other, as before the loops used every core) and on one worker per core;
// the same scoring with a new pixel buffer for every picture (as before the buffer was kept between
// pictures); where the time of one picture goes; and what a user would otherwise run to get a
// picture's statistics: vips avg (libvips' own decoder; one process per file one after the other,
// and one process per core with xargs) and ImageMagick's identify computing the mean and standard
// deviation of every file in one process, once decoding every picture whole as we do and once told
// the JPEG size hint, which lets it decode at a reduced size (1/8 at 6000 × 4000; less work than
// ours, whose scores are pinned to the full decode). The order of the runs is reversed every other
// round; the pictures' pages stay in memory. Prints figures; never fails.
//
//   ZV_BENCH_SCORING_COUNT  number of pictures (default 50)
//   ZV_BENCH_SCORING_SIZE   their sides, "WIDTHxHEIGHT" (default 6000x4000)
//   ZV_BENCH_DIR            folder of the pictures (default the system's temporary folder)
//   ZV_BENCH_ROUNDS         runs of each, the best is kept (default 3)

#include "commands/portfolio.hpp"
#include "imaging/decode.hpp"
#include "imaging/decode_budget.hpp"
#include "imaging/hero_finder.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/measures.hpp"
#include "imaging/scores.hpp"
#include "runtime/at_once.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

constexpr int kNameWidth = 44;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

struct Sides {
    std::uint32_t width = 6000;
    std::uint32_t height = 4000;
};

Sides env_sides() {
    const char* text = std::getenv("ZV_BENCH_SCORING_SIZE");
    Sides sides;
    if (text == nullptr || *text == '\0') {
        return sides;
    }
    char* end = nullptr;
    const auto width = std::strtoul(text, &end, 10);
    const auto height = (end != nullptr && (*end == 'x' || *end == 'X')) ? std::strtoul(end + 1, nullptr, 10) : 0UL;
    if (width > 0 && height > 0 && width <= 32768 && height <= 32768) {
        sides = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }
    return sides;
}

// A wedding-like frame: a smooth sky over the top third, then a textured scene whose grain and tone
// vary with the seed, so that no two files decode alike.
zv::imaging::RgbImage scene(Sides sides, std::uint32_t seed) {
    zv::imaging::RgbImage picture{sides.width, sides.height,
                                  std::vector<std::uint8_t>(std::size_t{sides.width} * sides.height * 3)};
    std::uint32_t state = 2463534242U ^ (seed * 2654435761U);
    const std::uint32_t horizon = sides.height / 3;
    for (std::uint32_t y = 0; y < sides.height; ++y) {
        std::uint8_t* row = picture.rgb.data() + picture.offset(0, y);
        for (std::uint32_t x = 0; x < sides.width; ++x, row += 3) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            if (y < horizon) {
                const auto sky = static_cast<std::uint8_t>(150 + 80 * y / std::max(horizon, 1U));
                row[0] = static_cast<std::uint8_t>(sky - 40);
                row[1] = static_cast<std::uint8_t>(sky - 15);
                row[2] = sky;
                continue;
            }
            const auto grain = static_cast<int>(state % 61) - 30;
            const int base = 60 + static_cast<int>((x / 37 + y / 53 + seed) % 5) * 30;
            row[0] = static_cast<std::uint8_t>(std::clamp(base + grain + 20, 0, 255));
            row[1] = static_cast<std::uint8_t>(std::clamp(base + grain, 0, 255));
            row[2] = static_cast<std::uint8_t>(std::clamp(base + grain - 10, 0, 255));
        }
    }
    return picture;
}

std::optional<std::vector<fs::path>> generate_pictures(const fs::path& folder, std::uint64_t count, Sides sides) {
    std::vector<fs::path> files;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto jpeg = zv::imaging::encode_jpeg(scene(sides, static_cast<std::uint32_t>(i)), 90);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04" PRIu64 ".jpg", i + 1);
        if (!jpeg || !write_file(folder / name, *jpeg)) {
            return std::nullopt;
        }
        files.push_back(folder / name);
    }
    return files;
}

template <class Loop>
bool run_loop(const fs::path& folder, Loop loop, std::size_t workers) {
    const auto entries = loop(folder, [](const zv::records::ProgressPayload&) {}, {.workers = workers});
    if (!entries) {
        std::printf("  failed: %s\n", entries.error().c_str());
    }
    return entries.has_value();
}

// The scores as the ranking gives them, in listing order.
std::vector<zv::records::ImageScores> ranking_scores(const fs::path& folder, std::size_t workers) {
    std::vector<zv::records::ImageScores> scores;
    if (const auto entries = zv::commands::score_folder_pictures(folder, [](const zv::records::ProgressPayload&) {},
                                                                 {.workers = workers})) {
        for (const auto& entry : *entries) {
            scores.push_back(entry.scores);
        }
    }
    return scores;
}

// Each picture scored with a buffer of its own, freshly allocated and cleared: the scoring loop as
// it was before it kept one buffer for all.
bool score_each_with_new_buffer(const std::vector<fs::path>& files, std::vector<zv::records::ImageScores>& scores) {
    scores.clear();
    for (const fs::path& file : files) {
        const auto measured = zv::imaging::score_image_technical(file);
        if (!measured) {
            return false;
        }
        scores.push_back(*measured);
    }
    return true;
}

// Where one picture's time goes: the same stages as the commands, timed one by one.
struct Stages {
    double read = 0;
    double decode = 0;
    double technical = 0;
    double hero = 0;
    double colour = 0;
};

std::optional<Stages> time_stages(const std::vector<fs::path>& files) {
    Stages stages;
    zv::imaging::PixelMemory memory;
    for (const fs::path& file : files) {
        auto start = Clock::now();
        const auto bytes = zv::imaging::read_media_bytes(file);
        stages.read += seconds_since(start);
        if (!bytes) {
            return std::nullopt;
        }
        start = Clock::now();
        auto picture = zv::imaging::decode_qualified_image(*bytes, memory);
        stages.decode += seconds_since(start);
        if (!picture) {
            std::printf("  decode failed: %s\n", picture.error().c_str());
            return std::nullopt;
        }
        start = Clock::now();
        (void)zv::imaging::measure_technical_scores(*picture);
        stages.technical += seconds_since(start);
        start = Clock::now();
        (void)zv::imaging::analyse_hero_picture(*picture);
        stages.hero += seconds_since(start);
        start = Clock::now();
        (void)zv::imaging::measure_colour_traits(*picture);
        stages.colour += seconds_since(start);
        memory.give_back(std::move(picture->rgb));
    }
    return stages;
}

// Peak resident memory of this process, read from the kernel (VmHWM), which clear_refs resets to
// the memory resident now: what one run adds at its peak, on top of what the process already held.
void reset_scoring_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A line of /proc/self/status in bytes ("VmHWM:", "VmRSS:").
std::optional<std::uint64_t> scoring_status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
        }
    }
    return std::nullopt;
}

// One run of the loop on every core, its peak resident memory printed against the decode budget's
// cap plus 64 MiB.
template <class Loop>
void print_peak_memory(const char* name, const fs::path& folder, Loop loop, std::size_t workers) {
    const double bound = static_cast<double>(zv::imaging::kMaxDecodedBytes) / kBytesPerMiB + 64.0;
    reset_scoring_peak_memory();
    const auto before = scoring_status_bytes("VmRSS:");
    const bool ran = run_loop(folder, loop, workers);
    const auto peak = scoring_status_bytes("VmHWM:");
    if (!ran || !peak) {
        std::printf("  %s: peak memory not measured\n", name);
        return;
    }
    const double mib = static_cast<double>(*peak) / kBytesPerMiB;
    std::printf(
        "  %s on %zu workers: peak resident memory %.0f MiB (%.0f MiB before the run), decode cap + 64 MiB "
        "= %.0f MiB (%s)\n",
        name, workers, mib, static_cast<double>(before.value_or(0)) / kBytesPerMiB, bound,
        mib <= bound ? "within" : "OVER");
}

bool each_file(const std::vector<std::string>& command, const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
        if (!run_program(with_paths(command, {file}), {.hide_errors = true})) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    const std::uint64_t count = std::max<std::uint64_t>(1, env_number("ZV_BENCH_SCORING_COUNT", 50));
    const Sides sides = env_sides();
    const int rounds = env_rounds(3);
    const fs::path folder = bench_folder() / ("zv-bench-scoring-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::printf("Scoring %llu JPEG pictures of %u × %u in %s, best of %d, order alternated\n",
                static_cast<unsigned long long>(count), sides.width, sides.height, folder.c_str(), rounds);

    const auto generation_start = Clock::now();
    const auto files = generate_pictures(folder, count, sides);
    if (!files) {
        std::printf("cannot write the test pictures; nothing measured\n");
        fs::remove_all(folder, ignored);
        return 0;
    }
    std::printf("  (pictures generated in %.1f s)\n", seconds_since(generation_start));

    // First, while the process holds little besides the pictures' names.
    const std::size_t cores = zv::runtime::core_count();
    print_peak_memory("score_portfolio loop", folder, zv::commands::score_folder_pictures, cores);
    print_peak_memory("find_hero_shots loop", folder, zv::commands::find_folder_hero_shots, cores);

    const std::vector<std::string> vips_avg{"vips", "avg"};
    const std::string vips_per_core_line = "ls *.jpg | xargs -P $(nproc) -n 1 vips avg";
    const std::vector<std::string> vips_per_core{"sh", "-c", "cd \"$0\" && " + vips_per_core_line, folder.string()};
    const auto identify_full = with_paths({"identify", "-format", "%w %h %[mean] %[standard-deviation]\n"}, *files);
    const auto identify_hint = with_paths(
        {"identify", "-define", "jpeg:size=440x440", "-format", "%w %h %[mean] %[standard-deviation]\n"}, *files);
    std::vector<zv::records::ImageScores> before_scores;
    std::vector<Contender> contenders{
        {"score_portfolio loop, 1 worker", [&] { return run_loop(folder, zv::commands::score_folder_pictures, 1); }},
        {"score_portfolio loop, every core",
         [&] { return run_loop(folder, zv::commands::score_folder_pictures, cores); }},
        {"new buffer per picture", [&] { return score_each_with_new_buffer(*files, before_scores); }},
        {"find_hero_shots loop, 1 worker", [&] { return run_loop(folder, zv::commands::find_folder_hero_shots, 1); }},
        {"find_hero_shots loop, every core",
         [&] { return run_loop(folder, zv::commands::find_folder_hero_shots, cores); }}};
    const bool has_vips = find_program("vips").has_value();
    const bool has_identify = find_program("identify").has_value();
    if (has_vips) {
        contenders.push_back({"vips avg", [&] { return each_file(vips_avg, *files); }});
        contenders.push_back({"vips avg per core", [&] { return run_program(vips_per_core, {.hide_errors = true}); }});
    }
    if (has_identify) {
        contenders.push_back({"identify", [&] { return run_program(identify_full, {.hide_errors = true}); }});
        contenders.push_back({"identify hint", [&] { return run_program(identify_hint, {.hide_errors = true}); }});
    }
    const auto best = alternated_best_seconds(rounds, contenders, [] {});

    const Rates per_picture = [count](double seconds) {
        return formatted("%8.1f ms/picture  %6.2f pictures/s", seconds * 1000.0 / static_cast<double>(count),
                         static_cast<double>(count) / seconds);
    };
    std::printf("  %zu cores\n", cores);
    print_row("score_portfolio loop, 1 worker (before)", kNameWidth, best[0], per_picture);
    print_row("score_portfolio loop, one worker per core", kNameWidth, best[1], per_picture);
    print_row("  1 worker, a new buffer per picture", kNameWidth, best[2], per_picture);
    print_row("find_hero_shots loop, 1 worker (before)", kNameWidth, best[3], per_picture);
    print_row("find_hero_shots loop, one worker per core", kNameWidth, best[4], per_picture);
    std::size_t next = 5;
    std::optional<double> vips;
    std::optional<double> vips_on_every_core;
    std::optional<double> identify;
    std::optional<double> identify_reduced;
    if (has_vips) {
        vips = best[next++];
        vips_on_every_core = best[next++];
        print_row("vips avg (one process per picture)", kNameWidth, vips, per_picture);
        print_row("vips avg, one process per core", kNameWidth, vips_on_every_core, per_picture);
        print_command(with_paths(vips_avg, {files->front()}));
        std::printf("  peer: %s   (in %s)\n", vips_per_core_line.c_str(), folder.c_str());
    } else {
        std::printf("  vips not installed (Debian package libvips-tools): skipped\n");
    }
    if (has_identify) {
        identify = best[next++];
        identify_reduced = best[next++];
        print_row("identify mean/deviation, whole (one process)", kNameWidth, identify, per_picture);
        print_row("identify with the size hint (one process)", kNameWidth, identify_reduced, per_picture);
        print_command(identify_full);
        print_command(identify_hint);
    } else {
        std::printf("  identify not installed (Debian package imagemagick): skipped\n");
    }
    const bool same_scores =
        ranking_scores(folder, cores) == before_scores && ranking_scores(folder, 1) == before_scores;
    print_ratio("new buffer per picture", best[2], "score_portfolio loop, 1 worker", best[0],
                same_scores ? "(scores identical on 1 worker and on every core)" : "(scores DIFFER)");
    print_ratio("score_portfolio loop, 1 worker", best[0], "score_portfolio loop, every core", best[1]);
    print_ratio("find_hero_shots loop, 1 worker", best[3], "find_hero_shots loop, every core", best[4]);
    print_ratio("vips avg", vips, "score_portfolio loop, 1 worker", best[0], "both decode every pixel");
    print_ratio("vips avg per core", vips_on_every_core, "score_portfolio loop, every core", best[1],
                "both decode every pixel on every core");
    print_ratio("vips avg per core", vips_on_every_core, "find_hero_shots loop, every core", best[4]);
    print_ratio("identify", identify, "score_portfolio loop, every core", best[1], "both decode every pixel");
    print_ratio("identify with the hint", identify_reduced, "score_portfolio loop, every core", best[1],
                "it decodes at a reduced size; our scores need every pixel");

    if (const auto stages = time_stages(*files)) {
        const double per = 1000.0 / static_cast<double>(count);
        std::printf("  per picture: read %.1f ms, decode %.1f ms, technical %.1f ms, hero %.1f ms, colour %.1f ms\n",
                    stages->read * per, stages->decode * per, stages->technical * per, stages->hero * per,
                    stages->colour * per);
    }
    fs::remove_all(folder, ignored);
    return 0;
}
