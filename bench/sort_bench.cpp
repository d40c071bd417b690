// The duplicate finder and the media sort against what a user would otherwise run, on the same
// files and file system, in the same run, the order reversed every other round:
// - finding duplicates (scan_duplicate_groups) over a folder of many files, a fifth of them copies,
//   sizes from 1 KiB to 50 MiB with many equal sizes of different content, against
//   `rdfind -dryrun true` and `jdupes -r`, the files' pages evicted before every run. With the pages
//   evicted, the figure is bound by the storage: about 20,000 reads of one page each (its latency,
//   four reads in flight) and the whole reading of the files that still share size and first page;
//   the walk, the sizes and the hashing take a few tenths of a second;
// - applying a sort plan (execute_sort_plan) in move mode and in copy mode over a folder of rushes,
//   against `sha256sum` then `mv`, and `cp` then `sync` and `sha256sum` of both sides.
// What bounds each figure is printed with it. Prints figures; never fails.
//
//   ZV_BENCH_DUP_FILES        files of the duplicate folder (default 20000)
//   ZV_BENCH_DUP_LARGE        of them, large files of 10 to 50 MiB (default 24)
//   ZV_BENCH_SORT_FILES       files of the sorted folder (default 5000)
//   ZV_BENCH_SORT_KIB         average size of a sorted file, in KiB (default 192)
//   ZV_BENCH_DIR              folder of the files (default the system's temporary folder)
//   ZV_BENCH_ROUNDS           runs of each, the best is kept (default 3)

#include "core/duplicates.hpp"
#include "core/media_sort.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * kKiB;
constexpr int kNameWidth = 40;
constexpr std::size_t kSharedSizes = 300;  // small files draw their size from these, so many collide

struct Tree {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

std::uint64_t log_uniform(std::mt19937_64& random, std::uint64_t low, std::uint64_t high) {
    std::uniform_real_distribution<double> exponent(std::log(static_cast<double>(low)),
                                                    std::log(static_cast<double>(high)));
    return static_cast<std::uint64_t>(std::exp(exponent(random)));
}

// Originals in folders of 200, then copies of randomly chosen ones in a folder of their own.
std::optional<Tree> make_duplicate_folder(const fs::path& root, std::uint64_t files, std::uint64_t large) {
    std::mt19937_64 random(23);
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < kSharedSizes; ++i) {
        sizes.push_back(log_uniform(random, kKiB, kMiB));
    }
    const std::uint64_t copies = files / 5;
    std::vector<fs::path> originals;
    Tree made;
    for (std::uint64_t i = 0; i + copies < files; ++i) {
        const std::uint64_t size =
            i < large ? log_uniform(random, 10 * kMiB, 50 * kMiB) : sizes[random() % sizes.size()];
        const auto path = root / ("carte" + std::to_string(i / 200)) / ("IMG_" + std::to_string(i) + ".JPG");
        if (!write_random_file(path, size, random)) {
            return std::nullopt;
        }
        originals.push_back(path);
        made.bytes += size;
    }
    for (std::uint64_t i = 0; i < copies; ++i) {
        const auto& original = originals[random() % originals.size()];
        const auto copy = root / "copies" / std::to_string(i / 200) / ("copie_" + std::to_string(i) + ".JPG");
        std::error_code error;
        fs::create_directories(copy.parent_path(), error);
        if (!fs::copy_file(original, copy, error)) {
            return std::nullopt;
        }
        made.bytes += fs::file_size(copy, error);
    }
    made.files = files;
    return made;
}

void measure_duplicates(const fs::path& folder, int rounds) {
    const auto root = folder / "doublons";
    const auto tree =
        make_duplicate_folder(root, env_number("ZV_BENCH_DUP_FILES", 20'000), env_number("ZV_BENCH_DUP_LARGE", 24));
    if (!tree) {
        std::printf("cannot write the duplicate folder in %s; nothing measured\n", root.c_str());
        return;
    }
    std::printf(
        "Duplicates among %llu files, %.0f MiB, in %s, best of %d, order alternated, files evicted before "
        "each run\n",
        static_cast<unsigned long long>(tree->files), static_cast<double>(tree->bytes) / kMiB, root.c_str(), rounds);
    const std::vector<std::string> rdfind{
        "rdfind", "-dryrun", "true", "-outputname", (folder / "rdfind.txt").string(), root.string()};
    const std::vector<std::string> jdupes{"jdupes", "-r", "-q", root.string()};
    std::uint64_t redundant = 0;
    const auto best = alternated_best_seconds(
        rounds,
        {{"scan_duplicate_groups",
          [&] {
              const auto report = zv::core::scan_duplicate_groups(root);
              redundant = report ? report->redundant_files : 0;
              return report.has_value();
          }},
         {"rdfind", [&] { return find_program("rdfind") && run_program(rdfind, {.hide_errors = true}); }},
         {"jdupes", [&] { return find_program("jdupes") && run_program(jdupes); }}},
        [&] { evict_tree(root); });
    const auto rates = mib_per_second(tree->bytes, "MiB/s of folder");
    print_row("scan_duplicate_groups", kNameWidth, best[0], rates);
    print_row("rdfind -dryrun true", kNameWidth, best[1], rates);
    print_row("jdupes -r", kNameWidth, best[2], rates);
    print_command(rdfind);
    print_command(jdupes);
    std::printf("  %llu redundant files found by the finder\n", static_cast<unsigned long long>(redundant));
    const char* bound =
        "storage latency and throughput: the finder reads the first page of every file of a shared size, then "
        "reads the candidates whole for SHA-256, four files in flight, each opened through its walked folder; "
        "the peers read their first bytes and then their candidates one file at a time";
    print_ratio("rdfind", best[1], "finder", best[0], bound);
    print_ratio("jdupes", best[2], "finder", best[0]);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// ---- the sort ---------------------------------------------------------------------------------

// Photos, RAW files, clips and drone pictures in turn, so that the plan fills four sort folders.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSortNames = {
    {{"IMG_", ".JPG"}, {"IMG_", ".CR3"}, {"MVI_", ".MP4"}, {"DJI_", ".DNG"}}};

std::optional<Tree> make_rushes(const fs::path& root, std::uint64_t files, std::uint64_t average) {
    std::mt19937_64 random(31);
    Tree made;
    for (std::uint64_t i = 0; i < files; ++i) {
        const std::uint64_t size = log_uniform(random, average / 4, average * 3);
        const auto& [prefix, extension] = kSortNames[i % kSortNames.size()];
        const std::string name = std::string(prefix) + std::to_string(i) + std::string(extension);
        if (!write_random_file(root / ("carte" + std::to_string(i / 500)) / name, size, random)) {
            return std::nullopt;
        }
        made.bytes += size;
    }
    made.files = files;
    return made;
}

// Puts the sorted files back where the plan found them, for the next round of a move.
void move_back(const zv::core::SortPlan& plan) {
    std::error_code ignored;
    for (const auto& action : plan.actions) {
        fs::rename(fs::path(plan.dest_root) / action.category / action.target_name, action.source, ignored);
    }
}

bool sort_with(const zv::core::SortPlan& plan, bool move) {
    const auto report =
        zv::core::execute_sort_plan(plan, move, [](const fs::path&) -> zv::platform::IoResult<void> { return {}; });
    return report && report->failed == 0;
}

void measure_sort(const fs::path& folder, int rounds) {
    const auto source = folder / "rushes";
    const auto dest = folder / "tri";
    const auto peer_dest = folder / "tri-peer";
    const auto tree =
        make_rushes(source, env_number("ZV_BENCH_SORT_FILES", 5000), env_number("ZV_BENCH_SORT_KIB", 192) * kKiB);
    const auto plan = tree ? zv::core::build_sort_plan(source, dest) : std::unexpected(std::string("no rushes"));
    if (!plan) {
        std::printf("cannot write or plan the rushes in %s; nothing measured\n", source.c_str());
        return;
    }
    std::printf("\nSort of %llu files, %.0f MiB, in %s, best of %d, order alternated\n",
                static_cast<unsigned long long>(tree->files), static_cast<double>(tree->bytes) / kMiB, folder.c_str(),
                rounds);
    const auto files = files_under(source);
    std::vector<std::string> hash{"sha256sum"};
    hash.insert(hash.end(), files.begin(), files.end());
    std::vector<std::string> move{"mv", "-n", "-t", peer_dest.string()};
    move.insert(move.end(), files.begin(), files.end());
    std::vector<std::string> copy{"cp", "-n", "-t", peer_dest.string()};
    copy.insert(copy.end(), files.begin(), files.end());
    std::vector<std::string> hash_copies{"sha256sum"};
    for (const auto& file : files) {
        hash_copies.push_back((peer_dest / fs::path(file).filename()).string());
    }
    const std::vector<std::string> sync{"sync"};
    std::error_code ignored;
    const auto reset = [&] {
        move_back(*plan);
        for (const auto& file : files) {
            fs::rename(peer_dest / fs::path(file).filename(), file, ignored);
        }
        fs::remove_all(dest, ignored);
        fs::remove_all(peer_dest, ignored);
        fs::create_directories(peer_dest, ignored);
        flush_dirty_pages();
        evict_tree(source);
    };
    const auto best = alternated_best_seconds(
        rounds,
        {{"sort move", [&] { return sort_with(*plan, true); }},
         {"sha256sum + mv", [&] { return run_program(hash) && run_program(move); }},
         {"sort copy", [&] { return sort_with(*plan, false); }},
         {"cp + sync + sha256sum ×2",
          [&] { return run_program(copy) && run_program(sync) && run_program(hash) && run_program(hash_copies); }}},
        reset);
    reset();
    const auto rates = mib_per_second(tree->bytes, "MiB/s of rushes");
    print_row("execute_sort_plan, move", kNameWidth, best[0], rates);
    print_row("sha256sum + mv -n", kNameWidth, best[1], rates);
    print_row("execute_sort_plan, copy", kNameWidth, best[2], rates);
    print_row("cp -n + sync + sha256sum ×2", kNameWidth, best[3], rates);
    print_command(hash);
    print_command(move);
    print_command(copy);
    print_command(sync);
    print_command(hash_copies);
    print_ratio("(sha256sum + mv)", best[1], "sort move", best[0],
                "both read each file once; the sort also flushes two journal lines and both folders per file");
    print_ratio("(cp + sync + sha256sum)", best[3], "sort copy", best[2],
                "the sort flushes and reads back every copy from the device, file by file; the peer's digests "
                "of the copies read memory");
    fs::remove_all(dest, ignored);
}

}  // namespace

int main() {
    const int rounds = env_rounds(3);
    const auto folder = bench_folder() / ("zv-bench-sort-" + std::to_string(getpid()));
    measure_duplicates(folder, rounds);
    measure_sort(folder, rounds);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
