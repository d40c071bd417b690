// The card backup against what a user would otherwise run by hand: cp -r of the card to each of
// two destinations, then sha256sum of the card and of both copies; in the same run, on the same
// file system. The backup also flushes every copy to the disk and reads it back from the device,
// which cp + sha256sum does not, so a third line adds sync for the same durability. Prints figures;
// never fails.
//
//   ZV_BENCH_BACKUP_MIB          bytes of the card's large files, in MiB (default 1600: 80 clips of 20 MiB)
//   ZV_BENCH_BACKUP_SMALL_FILES  small files in nested folders (default 2000, 4 to 64 KiB each)
//   ZV_BENCH_DIR                 folder of the card and the copies (default the system's temporary folder)
//   ZV_BENCH_ROUNDS              runs of each, the best is kept (default 1)

#include "core/backup.hpp"
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zv::bench;

constexpr std::uint64_t kMiB = 1ULL << 20;
constexpr std::uint64_t kClipBytes = 20 * kMiB;
constexpr int kNameWidth = 40;

struct Card {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Clips in the camera's folders, and small files (thumbnails, sidecars) spread over nested folders.
std::optional<Card> make_card(const fs::path& card, std::uint64_t clip_bytes, std::uint64_t small_files) {
    std::mt19937_64 random(11);
    Card made;
    for (std::uint64_t i = 0; made.bytes < clip_bytes; ++i) {
        const std::uint64_t size = std::min(kClipBytes, clip_bytes - made.bytes);
        const auto clip = card / "DCIM" / (std::to_string(100 + i / 40) + "CANON") / ("MVI_" + std::to_string(1000 + i) + ".MP4");
        if (!write_random_file(clip, size, random)) {
            return std::nullopt;
        }
        made.bytes += size;
        ++made.files;
    }
    for (std::uint64_t i = 0; i < small_files; ++i) {
        const std::uint64_t size = 4096 + random() % (60 * 1024);
        const auto file = card / "PRIVATE" / "M4ROOT" / ("D" + std::to_string(i % 7)) / ("S" + std::to_string(i % 23)) /
                          ("IMG_" + std::to_string(10000 + i) + ".JPG");
        if (!write_random_file(file, size, random)) {
            return std::nullopt;
        }
        made.bytes += size;
        ++made.files;
    }
    return made;
}

std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

// sha256sum of every file of the three trees, in one run of the program.
bool hash_trees(const std::vector<fs::path>& trees) {
    std::vector<std::string> arguments{"sha256sum"};
    for (const auto& tree : trees) {
        const auto files = files_under(tree);
        arguments.insert(arguments.end(), files.begin(), files.end());
    }
    return run_program(arguments);
}

// Where the backup's time goes: before the first file (inventory, pre-check of every file,
// storage checks), the files themselves, and what follows the last one.
struct BackupPhases {
    double before_first_file = 0;
    double files = 0;
    double after_last_file = 0;
    std::uint64_t safe = 0;
    std::uint64_t failed = 0;
};

}  // namespace

int main() {
    const std::uint64_t clip_bytes = env_number("ZV_BENCH_BACKUP_MIB", 1600) * kMiB;
    const std::uint64_t small_files = env_number("ZV_BENCH_BACKUP_SMALL_FILES", 2000);
    const int rounds = env_rounds(1);
    const auto folder = bench_folder() / ("zv-bench-backup-" + std::to_string(getpid()));
    const auto card_folder = folder / "carte";
    const std::vector<fs::path> destinations = {folder / "disque-a", folder / "disque-b"};
    std::error_code ignored;
    const auto remove_copies = [&] {
        for (const auto& destination : destinations) {
            fs::remove_all(destination, ignored);
        }
    };

    const auto card = make_card(card_folder, clip_bytes, small_files);
    if (!card) {
        std::printf("cannot write the card in %s; nothing measured\n", folder.c_str());
        fs::remove_all(folder, ignored);
        return 0;
    }
    std::printf("Backup of a card of %llu files, %.0f MiB, to two destinations in %s, best of %d\n",
                static_cast<unsigned long long>(card->files), static_cast<double>(card->bytes) / static_cast<double>(kMiB),
                folder.c_str(), rounds);

    BackupPhases phases;
    std::optional<double> best_total;
    const auto zorvell = best_seconds_writing(rounds, remove_copies, [&] {
        const auto start = Clock::now();
        std::optional<Clock::time_point> first_file;
        Clock::time_point last_file = start;
        const auto summary = zv::core::run_backup_copy(card_folder, destinations, [&](const zv::records::ProgressPayload& p) {
            if (!first_file) {
                first_file = Clock::now();
            }
            if (p.done == p.total) {
                last_file = Clock::now();
            }
        });
        const auto end = Clock::now();
        if (!summary) {
            std::printf("  backup refused: %s\n", summary.error().c_str());
            return false;
        }
        const double total = seconds_between(start, end);
        if (!best_total || total < *best_total) {
            best_total = total;
            const auto first = first_file.value_or(start);
            phases = {seconds_between(start, first), seconds_between(first, last_file), seconds_between(last_file, end),
                      summary->safe, summary->failed};
        }
        return true;
    });
    const auto copy_twice = [&] {
        return run_program({"cp", "-r", card_folder.string(), destinations[0].string()}) &&
               run_program({"cp", "-r", card_folder.string(), destinations[1].string()});
    };
    const auto peer = best_seconds_writing(rounds, remove_copies, [&] {
        return copy_twice() && hash_trees({card_folder, destinations[0], destinations[1]});
    });
    const auto durable_peer = best_seconds_writing(rounds, remove_copies, [&] {
        return copy_twice() && run_program({"sync"}) && hash_trees({card_folder, destinations[0], destinations[1]});
    });

    const auto rates = mib_per_second(card->bytes, "MiB/s of card");
    print_row("run_backup_copy (2 destinations)", kNameWidth, zorvell, rates);
    print_row("cp -r ×2 + sha256sum ×3", kNameWidth, peer, rates);
    print_row("cp -r ×2 + sync + sha256sum ×3", kNameWidth, durable_peer, rates);
    if (zorvell) {
        std::printf("  backup: %llu safe, %llu failed; before the first file %.2f s, files %.2f s, after %.2f s\n",
                    static_cast<unsigned long long>(phases.safe), static_cast<unsigned long long>(phases.failed),
                    phases.before_first_file, phases.files, phases.after_last_file);
    }
    print_ratio("(cp + sha256sum)", peer, "backup", zorvell);
    print_ratio("(cp + sync + sha256sum)", durable_peer, "backup", zorvell);
    fs::remove_all(folder, ignored);
    return 0;
}
